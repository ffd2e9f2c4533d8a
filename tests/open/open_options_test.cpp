// The opener's command line as a value: every accepted form with what it
// yields, and every refusal with its exact line, without running a process.
#include "open/open_options.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

// One command line, without the program's name, and the values the scan must yield for it. A field
// that the arguments do not set is expected at its default: empty or false.
struct Accepted {
    const char* name;
    std::vector<std::string> args;
    OpenAction action;
    std::string keyFile;
    bool showDetails;
    std::string passphraseFile;
    std::vector<std::string> positional;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name in its reports
// instead of the struct's bytes.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

const OpenAction kOpen = OpenAction::kOpen;

// The rows fix these rules: a repeated option's last value wins; a key name may begin with a dash
// when attached to -k; only the first "--" is dropped, and what follows it is a file name. --help
// and --version end the scan, so a later "-x" is not refused and a missing key is no fault, while
// values read before them are kept. Three file names before --help pass for the same reason.
const Accepted kAccepted[] = {
    {"key_attached", {"-kkey.pem"}, kOpen, "key.pem", false, "", {}},
    {"key_separate", {"-k", "key.pem"}, kOpen, "key.pem", false, "", {}},
    {"key_attached_may_begin_with_dash", {"-k-key.pem"}, kOpen, "-key.pem", false, "", {}},
    {"key_separate_may_be_empty", {"-k", ""}, kOpen, "", false, "", {}},
    {"last_key_wins", {"-ka.pem", "-k", "b.pem", "-kc.pem"}, kOpen, "c.pem", false, "", {}},
    {"details_before_key", {"-i", "-kkey.pem"}, kOpen, "key.pem", true, "", {}},
    {"details_after_key", {"-kkey.pem", "-i"}, kOpen, "key.pem", true, "", {}},
    {"details_twice", {"-i", "-kkey.pem", "-i"}, kOpen, "key.pem", true, "", {}},
    {"passphrase_file_separate",
     {"--passphrase-file", "p.txt", "-kkey.pem"},
     kOpen,
     "key.pem",
     false,
     "p.txt",
     {}},
    {"passphrase_file_attached",
     {"-kkey.pem", "--passphrase-file=p.txt"},
     kOpen,
     "key.pem",
     false,
     "p.txt",
     {}},
    {"passphrase_file_separate_may_begin_with_dash",
     {"-kkey.pem", "--passphrase-file", "-p.txt"},
     kOpen,
     "key.pem",
     false,
     "-p.txt",
     {}},
    {"last_passphrase_file_wins",
     {"--passphrase-file=a", "--passphrase-file", "b", "-kkey.pem"},
     kOpen,
     "key.pem",
     false,
     "b",
     {}},
    {"message_file", {"-kkey.pem", "in.msg"}, kOpen, "key.pem", false, "", {"in.msg"}},
    {"message_and_output",
     {"-kkey.pem", "in.msg", "out.txt"},
     kOpen,
     "key.pem",
     false,
     "",
     {"in.msg", "out.txt"}},
    {"options_after_the_files",
     {"in.msg", "-kkey.pem", "out.txt", "-i"},
     kOpen,
     "key.pem",
     true,
     "",
     {"in.msg", "out.txt"}},
    {"key_after_the_file", {"in.msg", "-k", "key.pem"}, kOpen, "key.pem", false, "", {"in.msg"}},
    {"empty_argument_is_a_file", {"-kkey.pem", "", "-kx"}, kOpen, "x", false, "", {""}},
    {"file_names_after_double_dash",
     {"-kkey.pem", "--", "-i", "--help"},
     kOpen,
     "key.pem",
     false,
     "",
     {"-i", "--help"}},
    {"double_dash_as_a_name_after_double_dash",
     {"-kkey.pem", "--", "--", "-i"},
     kOpen,
     "key.pem",
     false,
     "",
     {"--", "-i"}},
    {"help", {"--help"}, OpenAction::kHelp, "", false, "", {}},
    {"help_after_key", {"-kkey.pem", "--help"}, OpenAction::kHelp, "key.pem", false, "", {}},
    {"help_before_an_unsupported_option", {"--help", "-x"}, OpenAction::kHelp, "", false, "", {}},
    {"version", {"--version"}, OpenAction::kVersion, "", false, "", {}},
    {"version_after_details", {"-i", "--version", "-x"}, OpenAction::kVersion, "", true, "", {}},
    {"help_after_file_names",
     {"-kkey.pem", "a.msg", "b.msg", "c.msg", "--help"},
     OpenAction::kHelp,
     "key.pem",
     false,
     "",
     {"a.msg", "b.msg", "c.msg"}},
};

class AcceptedOptions : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedOptions, YieldTheCommandLine) {
    const Accepted& c = GetParam();
    const auto scanned = ScanOpenOptions(c.args);
    // The streamed part is evaluated only when the assertion fails, that is, when the variant does
    // hold an error; otherwise this std::get would throw.
    ASSERT_TRUE(std::holds_alternative<OpenCommandLine>(scanned)) << std::get<OpenOptionError>(scanned).line;
    const OpenCommandLine& line = std::get<OpenCommandLine>(scanned);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.keyFile, c.keyFile);
    EXPECT_EQ(line.showDetails, c.showDetails);
    EXPECT_EQ(line.passphraseFile, c.passphraseFile);
    // The scan's strings are not std::string, so they are copied into a vector of the type that
    // the table uses.
    EXPECT_EQ(std::vector<std::string>(line.positional.begin(), line.positional.end()), c.positional);
}

// The case's name becomes the end of the test's name, as in
// Cases/AcceptedOptions.YieldTheCommandLine/key_attached. It must therefore be unique in its table
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedOptions, ::testing::ValuesIn(kAccepted),
                         [](const ::testing::TestParamInfo<Accepted>& info) { return info.param.name; });

// A command line and the one line that must refuse it. Both kRefused and kManyRefused are tables
// of this type and run through the same test body.
struct Refused {
    const char* name;
    std::vector<std::string> args;
    std::string line;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// These are compared whole with the scan's own line, so any change of wording must be made in both
// places.
const char kNoKey[] = "You must specify the private key file";
const char kNoKeyName[] = "'k' option requires an file name argument";
const char kTooMany[] = "Too many arguments: give at most a message file and an output file";

// Long options match only as a whole: "--helpx" falls back to the short form and is refused by the
// character after its first dash, which is '-'. A separate name for -k may not begin with a dash,
// so "-k" "-i" lacks a name, whereas the attached "-k-key.pem" is accepted above. A key given
// after "--" is a file name and leaves the run without a key. File names are counted wherever they
// stand among the options.
const Refused kRefused[] = {
    {"no_arguments", {}, kNoKey},
    {"only_details", {"-i"}, kNoKey},
    {"only_passphrase_file", {"--passphrase-file", "p.txt"}, kNoKey},
    {"key_only_after_double_dash", {"in.msg", "--", "-kkey.pem"}, kNoKey},
    {"unsupported_option", {"-x"}, "Unsupported option 'x'"},
    {"unsupported_after_key", {"-kkey.pem", "-x"}, "Unsupported option 'x'"},
    {"upper_case_k", {"-K", "key.pem"}, "Unsupported option 'K'"},
    {"lone_dash", {"-"}, "Unsupported option '-'"},
    {"help_with_more", {"--helpx"}, "Unsupported option '-'"},
    {"passphrase_file_with_more", {"--passphrase-filex", "-kkey.pem"}, "Unsupported option '-'"},
    {"k_without_name", {"-k"}, kNoKeyName},
    {"k_followed_by_option", {"-k", "-i"}, kNoKeyName},
    {"k_followed_by_lone_dash", {"-k", "-"}, kNoKeyName},
    {"i_with_argument", {"-ix", "-kkey.pem"}, "'i' option takes no argument"},
    {"three_files", {"-kkey.pem", "a.msg", "b.msg", "c.msg"}, kTooMany},
    {"three_files_around_options", {"a.msg", "-kkey.pem", "b.msg", "-i", "c.msg"}, kTooMany},
    {"unsupported_after_file_names", {"-kkey.pem", "a.msg", "-x"}, "Unsupported option 'x'"},
    {"passphrase_file_without_name",
     {"-kkey.pem", "--passphrase-file"},
     "'--passphrase-file' option requires a file name argument"},
};

class RefusedOptions : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedOptions, NameWhatIsWrong) {
    const auto scanned = ScanOpenOptions(GetParam().args);
    // Checked first, because std::get on the next line throws if the scan accepted the arguments.
    ASSERT_TRUE(std::holds_alternative<OpenOptionError>(scanned));
    EXPECT_EQ(std::get<OpenOptionError>(scanned).line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedOptions, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

// The options of many messages in one run: every file name is then an input.
struct ManyAccepted {
    const char* name;
    std::vector<std::string> args;
    // True only where --all is given. --to or --maildir also makes a run over many messages but
    // leaves this false.
    bool every;
    std::string toFolder;
    std::vector<std::string> maildirs;
    std::vector<std::string> positional;
};

void PrintTo(const ManyAccepted& c, std::ostream* os) {
    *os << c.name;
}

// Three file names are accepted here, though a single run refuses them, because none is taken as
// the output file. A repeated --to keeps the last folder, while each --maildir adds one, in the
// order given. File names keep their order too, even with options between them. A separate folder
// name may begin with a dash.
const ManyAccepted kManyAccepted[] = {
    {"all_with_three_files", {"--all", "-kkey.pem", "a", "b", "c"}, true, "", {}, {"a", "b", "c"}},
    {"to_separate", {"-kkey.pem", "--to", "-texts", "a"}, false, "-texts", {}, {"a"}},
    {"to_attached_last_wins", {"--to=x", "-kkey.pem", "--to=texts"}, false, "texts", {}, {}},
    {"maildirs_in_order", {"--maildir", "one", "--maildir=two", "-kkey.pem"}, false, "", {"one", "two"}, {}},
    {"details_of_a_maildir", {"-i", "--maildir", "md", "-kkey.pem"}, false, "", {"md"}, {}},
    {"to_after_the_inputs",
     {"-kt.pem", "a.msg", "b.msg", "--to", "out"},
     false,
     "out",
     {},
     {"a.msg", "b.msg"}},
    {"all_and_maildir_between_inputs",
     {"a", "--all", "b", "--maildir", "md", "-kkey.pem", "c"},
     true,
     "",
     {"md"},
     {"a", "b", "c"}},
};

class ManyAcceptedOptions : public ::testing::TestWithParam<ManyAccepted> {};

TEST_P(ManyAcceptedOptions, MakeEveryFileNameAnInput) {
    const ManyAccepted& c = GetParam();
    const auto scanned = ScanOpenOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<OpenCommandLine>(scanned)) << std::get<OpenOptionError>(scanned).line;
    const OpenCommandLine& line = std::get<OpenCommandLine>(scanned);
    // Many() must hold for each row, whichever of --all, --to and --maildir brought it about.
    EXPECT_TRUE(line.Many());
    EXPECT_EQ(line.every, c.every);
    EXPECT_EQ(line.toFolder, c.toFolder);
    EXPECT_EQ(std::vector<std::string>(line.maildirs.begin(), line.maildirs.end()), c.maildirs);
    EXPECT_EQ(std::vector<std::string>(line.positional.begin(), line.positional.end()), c.positional);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyAcceptedOptions, ::testing::ValuesIn(kManyAccepted),
                         [](const ::testing::TestParamInfo<ManyAccepted>& info) { return info.param.name; });

// An empty folder name counts as a missing one, so "--to=" gets the same line as a bare "--to"; an
// empty name after -k, in contrast, is accepted. -i goes with --maildir but not with --to, where
// no text reaches standard output.
const Refused kManyRefused[] = {
    {"to_without_name", {"-kkey.pem", "--to"}, "'--to' option requires a folder name argument"},
    {"to_empty", {"-kkey.pem", "--to="}, "'--to' option requires a folder name argument"},
    {"maildir_without_name",
     {"-kkey.pem", "--maildir"},
     "'--maildir' option requires a folder name argument"},
    {"details_to_a_folder",
     {"-i", "--to", "texts", "-kkey.pem"},
     "'i' option shows details on standard output; it does not go with '--to'"},
    {"all_with_more", {"--allx", "-kkey.pem"}, "Unsupported option '-'"},
};

// A second set of cases for the same test body. Its prefix has to differ from "Cases", which this
// suite already uses.
INSTANTIATE_TEST_SUITE_P(Many, RefusedOptions, ::testing::ValuesIn(kManyRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

TEST(OpenUsage, NamesTheProgramAsInvoked) {
    const std::string usage = OpenUsage("/usr/bin/scrivlet-open");
    // Takes the first line with its line feed: find gives the line feed's index, and one more
    // makes it a length. The program's name appears with its whole path, as it was passed in.
    EXPECT_EQ(usage.substr(0, usage.find('\n') + 1),
              "Usage: /usr/bin/scrivlet-open -kPRIVATE_KEY_FILE [-i] [--eml] [message [output]]\n");
}

// --eml: a message with files written whole, in a single run or many; after
// "--" it is a file's name.
TEST(EmlOption, IsTakenWhereAnOptionMayStand) {
    // The inner vectors name their type because a loop over a braced list cannot deduce one from
    // nested braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--eml", "-kkey.pem", "m", "out.eml"},
          std::vector<std::string>{"-kkey.pem", "m", "--eml"},
          std::vector<std::string>{"-kkey.pem", "--eml", "--to", "texts", "m"}}) {
        const auto scanned = ScanOpenOptions(args);
        ASSERT_TRUE(std::holds_alternative<OpenCommandLine>(scanned));
        EXPECT_TRUE(std::get<OpenCommandLine>(scanned).wholeDocument);
    }
    // After "--" the same word sets no option and arrives as the only file name.
    const auto named = ScanOpenOptions({"-kkey.pem", "--", "--eml"});
    ASSERT_TRUE(std::holds_alternative<OpenCommandLine>(named));
    EXPECT_FALSE(std::get<OpenCommandLine>(named).wholeDocument);
    EXPECT_EQ(std::get<OpenCommandLine>(named).positional, std::vector<STLString>{"--eml"});
    // One letter too many is no match, so it is refused with the same line as "--helpx" above.
    const auto longer = ScanOpenOptions({"--emlx", "-kkey.pem"});
    ASSERT_TRUE(std::holds_alternative<OpenOptionError>(longer));
    EXPECT_EQ(std::get<OpenOptionError>(longer).line, "Unsupported option '-'");
}

}  // namespace
