/*
 * Runs the program once for each .txt scenario in the cli test folder and checks what it did. The
 * folder is listed when the tests are registered, so a new scenario file becomes a test of its
 * own. Each run works in its own TempDir, filled with the scenario's files first; status, streams
 * and files are compared afterwards, and a message, if the scenario has one, is opened with its
 * key.
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "message_opener.h"
#include "process.h"

namespace {

const std::string kCliData = SCRIVLET_TESTDATA "/cli";
const std::string kKeys = SCRIVLET_TESTDATA "/keys";

std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kCliData)) {
        if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no specified order; sorting keeps the tests in the same order
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Padded(std::string text) {
    // A shorter text gains spaces up to 17 bytes, so "abc" gets 14; a longer one stays as it is.
    if (text.size() < 17) text.resize(17, ' ');
    return text;
}

class CliScenario : public ::testing::TestWithParam<std::string> {};

TEST_P(CliScenario, Runs) {
    const Scenario scenario =
        ParseScenario(GetParam(), ReadFile(kCliData + "/" + GetParam() + ".txt"), kKeys);
    TempDir dir;
    for (const auto& [name, content] : scenario.files) WriteFile(dir / name, content);

    ProcessRun run;
    run.argv0 = scenario.argv0;
    run.args = scenario.args;
    run.env = scenario.env;
    run.workDir = dir.path();
    if (scenario.streams.count("stdin")) run.stdinText = scenario.streams.at("stdin");
    const ProcessResult result = RunProgram(SCRIVLET_BINARY, run);

    EXPECT_EQ(result.status, scenario.status);
    if (scenario.streams.count("stdout")) EXPECT_EQ(result.out, scenario.streams.at("stdout"));
    if (scenario.streams.count("stderr")) EXPECT_EQ(result.err, scenario.streams.at("stderr"));
    for (const auto& [name, content] : scenario.after) {
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
        EXPECT_EQ(ReadFile(dir / name), content) << name;
    }
    for (const auto& name : scenario.absent) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;

    if (!scenario.message.empty()) {
        // Stops the test here on a wrong count, since the lines below index all three words.
        ASSERT_EQ(scenario.message.size(), 3u) << "message: WHERE KEY SOURCE";
        const std::string& where = scenario.message[0];
        const std::string message = where == "stdout" ? result.out : ReadFile(dir / where);
        const std::string& source = scenario.message[2];
        const std::string text = source == "stdin" ? run.stdinText : scenario.files.at(source);
        OpenedMessage opened;
        ASSERT_EQ(OpenMessage(message, kKeys + "/" + scenario.message[1] + ".pem", opened), "");
        EXPECT_EQ(opened.text, Padded(text));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CliScenario, ::testing::ValuesIn(ScenarioNames()), [](const auto& info) {
    std::string name = info.param;
    // GoogleTest takes only letters, digits and underscores in these names: "a-b" becomes "a_b",
    // so files must differ in more than that.
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
