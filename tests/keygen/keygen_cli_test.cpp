// Every way the command line can be wrong, and every file the key cannot go
// to: the exact line, the usage text where it belongs, status 1, nothing on
// standard output and no file made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace {

const std::string kKeygen = SCRIVLET_KEYGEN_BINARY;
const std::string kProgram = "scrivlet-keygen";
const std::string kUsage =
    "Usage: scrivlet-keygen [-b BITS] [-i ID] PRIVATE_KEY_FILE\n"
    "\t-b\tBITS is the size of the RSA key, 2048 to 16384 bits (default 3072)\n"
    "\t-i\tID is the key ID that the key text carries (Key:ID:...)\n"
    "\n"
    "\tThe private key is written to PRIVATE_KEY_FILE, a new file readable by\n"
    "\tyou alone; the key text for the key file goes to standard output.\n"
    "Version: 1.6\n";
const std::string kBadSize = "the key size must be a number of bits from 2048 to 16384, not ";
const std::string kBadId = "the key ID must not hold ':', a carriage return or a line feed";

struct RefusedRun {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // after "scrivlet-keygen: "
    bool usage;
    std::map<std::string, std::string> files;  // made before the run; must stay as they are
};

void PrintTo(const RefusedRun& run, std::ostream* os) {
    *os << run.name;
}

const RefusedRun kRefusedRuns[] = {
    {"NoArguments", {}, "no private key file named", true, {}},
    {"OnlyOptions", {"-b", "2048", "-i", "alice"}, "no private key file named", true, {}},
    {"UnsupportedOption", {"-x", "key.pem"}, "unsupported option '-x'", true, {}},
    {"UpperCaseOption", {"-B", "4096", "key.pem"}, "unsupported option '-B'", true, {}},
    {"DoubleDash", {"--", "key.pem"}, "unsupported option '--'", true, {}},
    {"LoneDash", {"-"}, "unsupported option '-'", true, {}},
    {"LongOption", {"--bits=4096", "key.pem"}, "unsupported option '--bits=4096'", true, {}},
    {"BitsWithoutValue", {"-b"}, "option '-b' needs the number of bits", true, {}},
    {"BitsFollowedByOption",
     {"-b", "-i", "alice", "key.pem"},
     "option '-b' needs the number of bits",
     true,
     {}},
    {"IdFollowedByOption", {"-i", "-b4096", "key.pem"}, "option '-i' needs a key ID", true, {}},
    {"IdLast", {"-i"}, "option '-i' needs a key ID", true, {}},
    {"TwoFileNames", {"key.pem", "other.pem"}, "unexpected argument 'other.pem'", true, {}},
    {"OptionAfterFileName", {"key.pem", "-b", "4096"}, "unexpected argument '-b'", true, {}},
    {"BitsBelowMinimum", {"-b", "2047", "key.pem"}, kBadSize + "'2047'", false, {}},
    {"BitsAboveMaximum", {"-b16385", "key.pem"}, kBadSize + "'16385'", false, {}},
    {"BitsFarAboveMaximum",
     {"-b", "99999999999999999999", "key.pem"},
     kBadSize + "'99999999999999999999'",
     false,
     {}},
    {"BitsZero", {"-b", "0", "key.pem"}, kBadSize + "'0'", false, {}},
    {"BitsEmpty", {"-b", "", "key.pem"}, kBadSize + "''", false, {}},
    {"BitsWithUnit", {"-b", "4096bits", "key.pem"}, kBadSize + "'4096bits'", false, {}},
    {"BitsWithSign", {"-b", "+4096", "key.pem"}, kBadSize + "'+4096'", false, {}},
    {"BitsWithSpace", {"-b", " 4096", "key.pem"}, kBadSize + "' 4096'", false, {}},
    {"LastBitsCount", {"-b", "4096", "-b", "1024", "key.pem"}, kBadSize + "'1024'", false, {}},
    {"IdWithColon", {"-i", "alice:work", "key.pem"}, kBadId, false, {}},
    {"IdOnlyColon", {"-i:", "key.pem"}, kBadId, false, {}},
    {"IdWithCarriageReturn", {"-i", "alice\r", "key.pem"}, kBadId, false, {}},
    {"IdWithLineFeed", {"-i", "alice\nbob", "key.pem"}, kBadId, false, {}},
    {"SizeCheckedBeforeId", {"-i", "a:b", "-b", "1", "key.pem"}, kBadSize + "'1'", false, {}},
    {"ExistingFile",
     {"key.pem"},
     "cannot create private key file 'key.pem': File exists",
     false,
     {{"key.pem", "an older key\n"}}},
    {"ExistingEmptyFile",
     {"-b2048", "key.pem"},
     "cannot create private key file 'key.pem': File exists",
     false,
     {{"key.pem", ""}}},
    {"MissingFolder",
     {"nowhere/key.pem"},
     "cannot create private key file 'nowhere/key.pem': No such file or directory",
     false,
     {}},
    {"EmptyFileName", {""}, "cannot create private key file '': No such file or directory", false, {}},
};

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class RefusedCommandLine : public ::testing::TestWithParam<RefusedRun> {};

TEST_P(RefusedCommandLine, SaysWhyAndMakesNoFile) {
    const RefusedRun& refused = GetParam();
    TempDir dir;
    std::vector<std::string> before;
    for (const auto& [name, content] : refused.files) {
        WriteFile(dir / name, content);
        before.push_back(name);
    }
    ProcessRun run;
    run.argv0 = kProgram;
    run.args = refused.args;
    run.workDir = dir.path();
    const ProcessResult result = RunProgram(kKeygen, run);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kProgram + ": " + refused.line + "\n" + (refused.usage ? kUsage : ""));
    EXPECT_EQ(Listing(dir.path()), before);
    for (const auto& [name, content] : refused.files) EXPECT_EQ(ReadFile(dir / name), content) << name;
}

INSTANTIATE_TEST_SUITE_P(Keygen, RefusedCommandLine, ::testing::ValuesIn(kRefusedRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusedCommandLine, ExistingSymbolicLinkIsNotFollowed) {
    TempDir dir;
    ASSERT_EQ(symlink((dir / "target.pem").c_str(), (dir / "key.pem").c_str()), 0);
    ProcessRun run;
    run.argv0 = kProgram;
    run.args = {"-b", "2048", "key.pem"};
    run.workDir = dir.path();
    const ProcessResult result = RunProgram(kKeygen, run);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kProgram + ": cannot create private key file 'key.pem': File exists\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "target.pem"));
}

TEST(RefusedCommandLine, UsageShowsTheProgramAsInvoked) {
    ProcessRun run;
    run.argv0 = "/usr/local/bin/scrivlet-keygen";
    const ProcessResult result = RunProgram(kKeygen, run);

    EXPECT_EQ(result.status, 1);
    std::string usage = kUsage;
    usage.replace(usage.find("scrivlet-keygen"), 15, run.argv0);
    EXPECT_EQ(result.err, run.argv0 + ": no private key file named\n" + usage);
}

}  // namespace
