// The command line: options as the writer takes them, plus "-i", and the
// usage text on every option error.
#include <gtest/gtest.h>

#include "opener_run.h"

namespace {

// Runs scrivlet-open through RunOpener and checks its exit status and what it printed. A table of
// bad option lists feeds one parameterized test, which expects status 1, nothing on standard
// output, and the case's own line followed by kUsage on standard error. Help and version requests
// must give status 0 and answer on standard output instead. The remaining tests put messages in a
// temporary folder and look at the files after the run. The usage text is compared byte for byte,
// tabs and version number included, so a change of wording in the program has to be made here too.
const std::string kUsage =
    "Usage: scrivlet-open -kPRIVATE_KEY_FILE [-i] [--eml] [message [output]]\n"
    "       scrivlet-open -kPRIVATE_KEY_FILE [--to FOLDER] [--maildir DIR]... [--all] [--eml] [input...]\n"
    "\t-k\tPRIVATE_KEY_FILE is the name of the file containing your private key\n"
    "\t-i\tshow the key ID, when the message was written and its files instead of its text\n"
    "\t--passphrase-file FILE\n"
    "\t\tthe passphrase of a protected key is the first line of FILE\n"
    "\t--all\topen every message in the inputs (message files, mails, mailboxes)\n"
    "\t--to FOLDER\n"
    "\t\tsave each text as a file of its own in FOLDER, and a message's files\n"
    "\t\tin a folder beside it\n"
    "\t--eml\twrite a message with files whole, as the MIME document it is\n"
    "\t\t(with --to: saved as a .eml file)\n"
    "\t--maildir DIR\n"
    "\t\topen every message in DIR/new; with --to, move each one opened to DIR/cur\n"
    "\n"
    "\tThe message and output files are optional.  If not specified,\n"
    "\tstandard input is read and output is written to standard output.\n"
    "Version: 1.6\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
    // Held without its newline; the test adds that and then the whole usage text.
    std::string firstLine;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class BadOptions : public ::testing::TestWithParam<Case> {};

TEST_P(BadOptions, ShowTheUsageText) {
    const ProcessResult result = RunOpener(GetParam().args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GetParam().firstLine + "\n" + kUsage);
}

// A -k followed by -i must not take the option as its file name, and -kkey.pem after "--" is a
// plain name, so the key still counts as missing. Three names are too many even when an option
// stands between them.
const Case kCases[] = {
    {"no_arguments", {}, "You must specify the private key file"},
    {"only_details", {"-i"}, "You must specify the private key file"},
    {"unsupported_option", {"-x"}, "Unsupported option 'x'"},
    {"upper_case_k", {"-K", "key.pem"}, "Unsupported option 'K'"},
    {"key_only_after_double_dash", {"--", "-kkey.pem"}, "You must specify the private key file"},
    {"lone_dash", {"-"}, "Unsupported option '-'"},
    {"k_without_name", {"-k"}, "'k' option requires an file name argument"},
    {"k_followed_by_option", {"-k", "-i"}, "'k' option requires an file name argument"},
    {"i_with_argument", {"-ix", "-kkey.pem"}, "'i' option takes no argument"},
    {"three_files",
     {"-kkey.pem", "a.msg", "b.msg", "c.msg"},
     "Too many arguments: give at most a message file and an output file"},
    {"three_files_around_an_option",
     {"a.msg", "-kkey.pem", "b.msg", "c.msg"},
     "Too many arguments: give at most a message file and an output file"},
    {"passphrase_file_without_name",
     {"-kkey.pem", "--passphrase-file"},
     "'--passphrase-file' option requires a file name argument"},
};

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadOptions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A shell pattern that matched three messages must not write the first
// one's text over the second.
TEST(Options, ThreeFilesLeaveEveryFileAsItWas) {
    TempDir dir;
    const std::string first = WriteMessage("rsa2048", "", "first");
    const std::string second = WriteMessage("rsa2048", "", "second");
    WriteFile(dir / "a.msg", first);
    WriteFile(dir / "b.msg", second);
    WriteFile(dir / "c.msg", "");
    // The key and the first two messages are real, which leaves the number of names as the reason
    // to refuse.
    const ProcessResult result =
        RunOpener({"-k" + KeyPem("rsa2048"), "a.msg", "b.msg", "c.msg"}, "", dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadFile(dir / "a.msg"), first);
    EXPECT_EQ(ReadFile(dir / "b.msg"), second);
    EXPECT_EQ(ReadFile(dir / "c.msg"), "");
}

TEST(Options, HelpAndVersionAnswerOnStandardOutput) {
    // Neither answer needs a key. In the last case the unsupported -x after --version draws no
    // complaint.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, kUsage},
        {{"-kkey.pem", "--help"}, kUsage},
        {{"-kkey.pem", "a.msg", "b.msg", "--help"}, kUsage},
        {{"--version"}, "scrivlet-open 1.6\n"},
        {{"-i", "--version", "-x"}, "scrivlet-open 1.6\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunOpener(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// Options count after the file names too; after "--" a name that looks
// like an option is a name.
TEST(Options, TheLastKeyWinsAndOptionsStandAnywhereBeforeDoubleDash) {
    TempDir dir;
    WriteFile(dir / "message", WriteMessage("rsa2048", "", "an output file named like an option"));
    // No missing.pem is created, so success shows that the later -k, here with its file name as a
    // separate argument, took its place. The text goes to the file named -i, hence the empty
    // standard output.
    const ProcessResult opened =
        RunOpener({"-kmissing.pem", "message", "-k", KeyPem("rsa2048"), "--", "-i"}, "", dir.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, "");
    EXPECT_EQ(ReadFile(dir / "-i"), "an output file named like an option");
    const ProcessResult details = RunOpener({"message", "-k" + KeyPem("rsa2048"), "-i"}, "", dir.path());
    EXPECT_EQ(details.status, 0) << details.err;
    // Cuts the output after its first newline. Without a newline, find gives npos, adding 1 wraps
    // it to 0, and the empty piece fails the comparison.
    EXPECT_EQ(details.out.substr(0, details.out.find('\n') + 1), "Key ID:\n");
}

}  // namespace
