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
    "Usage: scrivlet-keygen [-b BITS] [-i ID] [-p] PRIVATE_KEY_FILE\n"
    "   or: scrivlet-keygen -y KEY_FILE [-i ID]\n"
    "\t-b\tBITS is the size of the RSA key, 2048 to 7887 bits (default 3072)\n"
    "\t-i\tID is the key ID that the key line carries (Key:ID:...)\n"
    "\t-p\tprotect the private key with a passphrase, asked twice on the terminal\n"
    "\t-y\tprint the key line of KEY_FILE, a private or public key (PEM or DER)\n"
    "\t--passphrase-file FILE\n"
    "\t\tthe passphrase is the first line of FILE (implies -p when making a key)\n"
    "\t--help, --version\n"
    "\t\tshow this text or the version on standard output\n"
    "\n"
    "\tThe private key is written to PRIVATE_KEY_FILE, a new file readable by\n"
    "\tyou alone; the key line for the key file goes to standard output.\n"
    "Version: 1.6\n";
const std::string kBadSize = "the key size must be a number of bits from 2048 to 7887, not ";
const std::string kBadId = "the key ID must not hold ':' or a control character";
const std::string kTooLongFor = "more than the 2047 that scrivlet reads of a key file's first line; ";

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
    {"LineTooLong",
     {"-b", "8192", "key.pem"},
     "a 8192-bit key makes a key line of 2124 characters, " + kTooLongFor +
         "the largest size that fits is 7887 bits",
     false,
     {}},
    {"LineJustTooLong",
     {"-b7888", "key.pem"},
     "a 7888-bit key makes a key line of 2048 characters, " + kTooLongFor +
         "the largest size that fits is 7887 bits",
     false,
     {}},
    {"LineTooLongWithId",
     {"-i", "alice", "-b", "7887", "key.pem"},
     "a 7887-bit key makes a key line of 2056 characters, " + kTooLongFor +
         "the largest size that fits with this key ID is 7847 bits",
     false,
     {}},
    {"IdTooLongForAnySize",
     {"-i", std::string(1455, 'n'), "-b", "2048", "key.pem"},
     "a 2048-bit key makes a key line of 2048 characters, " + kTooLongFor +
         "with a 2048-bit key the key ID can have at most 1454 characters",
     false,
     {}},
    {"IdTooLongForTheDefaultSize",
     {"-i", std::string(1200, 'n'), "key.pem"},
     "a 3072-bit key makes a key line of 2049 characters, " + kTooLongFor +
         "the largest size that fits with this key ID is 3071 bits",
     false,
     {}},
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
    {"IdWithEscape", {"-i", "\x1b[2Kalice", "key.pem"}, kBadId, false, {}},
    {"IdWithTab", {"-i", "alice\tbob", "key.pem"}, kBadId, false, {}},
    {"IdWithDelete", {"-i", "alice\x7f", "key.pem"}, kBadId, false, {}},
    {"ProtectWithValue", {"-pfoo", "key.pem"}, "unsupported option '-pfoo'", true, {}},
    {"ShowWithoutFile", {"-y"}, "option '-y' needs a key file", true, {}},
    {"ShowWithSize", {"-b", "2048", "-y", "key.pem"}, "option '-b' does not go with '-y'", true, {}},
    {"ShowWithProtect", {"-p", "-y", "key.pem"}, "option '-p' does not go with '-y'", true, {}},
    {"ShowWithFileName", {"-y", "key.pem", "other.pem"}, "unexpected argument after '-y KEY_FILE'", true, {}},
    {"ShowMissingFile",
     {"-y", "missing.pem"},
     "Failed to open file 'missing.pem': No such file or directory",
     false,
     {}},
    {"ShowKeyLine",
     {"-y", "key.txt"},
     "'key.txt' holds no RSA key (PEM or DER)",
     false,
     {{"key.txt", "Key:alice:30820122300d\n"}}},
    {"PassphraseFileWithoutName",
     {"--passphrase-file"},
     "option '--passphrase-file' needs a file name",
     true,
     {}},
    {"MissingPassphraseFile",
     {"--passphrase-file", "nowhere", "key.pem"},
     "cannot open passphrase file 'nowhere': No such file or directory",
     false,
     {}},
    {"EmptyPassphraseFile",
     {"--passphrase-file=pass", "key.pem"},
     "the passphrase in 'pass' is empty",
     false,
     {{"pass", "\nsecond line\n"}}},
    {"NulInPassphraseFile",
     {"--passphrase-file=pass", "key.pem"},
     "the passphrase in 'pass' holds a NUL byte, which OpenSSL takes as its end; the key was not made",
     false,
     {{"pass", std::string("open\0sesame\n", 12)}}},
    {"LongPassphraseFile",
     {"-p", "--passphrase-file", "pass", "key.pem"},
     "the passphrase in 'pass' is longer than 1023 bytes",
     false,
     {{"pass", std::string(1024, 'p') + "\n"}}},
    {"NoTerminalForPassphrase",
     {"-p", "key.pem"},
     "there is no terminal to ask for the passphrase on; give it with --passphrase-file FILE",
     false,
     {}},
    {"ExistingFileBeforePassphrase",
     {"-p", "key.pem"},
     "cannot create private key file 'key.pem': File exists",
     false,
     {{"key.pem", "an older key\n"}}},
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
    for (size_t at = usage.find("scrivlet-keygen"); at != std::string::npos;
         at = usage.find("scrivlet-keygen", at + run.argv0.size()))
        usage.replace(at, 15, run.argv0);
    EXPECT_EQ(result.err, run.argv0 + ": no private key file named\n" + usage);
}

// Both go to standard output, status 0, whatever else the line holds.
TEST(HelpAndVersion, GoToStandardOutput) {
    const std::pair<std::vector<std::string>, std::string> runs[] = {
        {{"--help"}, kUsage},
        {{"-b", "2048", "--help", "-x"}, kUsage},
        {{"--version"}, "scrivlet-keygen 1.6\n"},
        {{"-i", "alice", "--version", "key.pem"}, "scrivlet-keygen 1.6\n"},
    };
    for (const auto& [args, out] : runs) {
        TempDir dir;
        ProcessRun run;
        run.argv0 = kProgram;
        run.args = args;
        run.workDir = dir.path();
        const ProcessResult result = RunProgram(kKeygen, run);
        EXPECT_EQ(result.status, 0) << args[0];
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
