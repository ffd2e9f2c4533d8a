/*
 * Starts the writer, the opener, the OpenSSL script and bash as child processes through RunProgram
 * and hands what they print to the tests. The helpers that produce a message or run a shell line
 * expect status 0 themselves and return standard output alone. RunOpener checks nothing and
 * returns the whole result, since a failing run is often what its caller tests.
 */
#include "opener_run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string Folder(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

std::string Path() {
    // The built programs' folder stands first, so they are found before installed ones of the same
    // name.
    return "PATH=" + Folder(SCRIVLET_BINARY) + ":/usr/local/bin:/usr/bin:/bin";
}

}  // namespace

std::string KeyPem(const std::string& name) {
    return kKeys + "/" + name + ".pem";
}

std::string WriteMessage(const std::string& keyName, const std::string& keyId, const std::string& text) {
    TempDir dir;
    const std::string hex = ReadFile(kKeys + "/" + keyName + ".hex");
    // For key ID "bulk" the line is "Key:bulk:" and the hex digits; an empty ID leaves "Key::".
    WriteFile(dir / "key.txt", "Key:" + keyId + ":" + hex + "\n");
    ProcessRun run;
    run.args = {"-kkey.txt"};
    run.stdinText = text;
    run.workDir = dir.path();
    const ProcessResult result = RunProgram(SCRIVLET_BINARY, run);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

std::string OpenSslMessage(const std::string& keyName, const std::string& text, const std::string& keyId,
                           long long seconds) {
    TempDir dir;
    WriteFile(dir / "text", text);
    ProcessRun run;
    run.argv0 = "openssl-message.sh";
    run.args = {KeyPem(keyName), dir / "text", keyId, std::to_string(seconds)};
    run.env = {Path()};
    const ProcessResult result = RunProgram(OPENSSL_MESSAGE_SCRIPT, run);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

ProcessResult RunOpener(const std::vector<std::string>& args, const std::string& stdinText,
                        const std::string& workDir) {
    ProcessRun run;
    run.argv0 = "scrivlet-open";
    run.args = args;
    run.stdinText = stdinText;
    run.workDir = workDir;
    return RunProgram(SCRIVLET_OPEN_BINARY, run);
}

std::string Shell(const std::string& command, const std::string& workDir) {
    ProcessRun run;
    run.argv0 = "bash";
    // With -e and pipefail a failure anywhere in a pipe fails the line, unless the command handles
    // it, as with "|| echo $?".
    run.args = {"-c", "set -euo pipefail; " + command};
    run.env = {Path()};
    run.workDir = workDir;
    const ProcessResult result = RunProgram("/bin/bash", run);
    EXPECT_EQ(result.status, 0) << command << ": " << result.err;
    return result.out;
}

std::vector<std::string> SplitLines(const std::string& message) {
    std::vector<std::string> lines;
    std::istringstream in(message);
    // A last line without a line feed is kept, so "a" and "a\n" both give one line, and JoinLines
    // ends either with a line feed.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string joined;
    for (const auto& line : lines) joined += line + end;
    return joined;
}
