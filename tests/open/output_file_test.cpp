// The output file appears whole or not at all: a new one is private, an
// existing one keeps its bytes until the text is proven and then keeps its
// mode and links, and a file size limit leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "opener_run.h"

namespace {

const std::string kText = "the text that was sealed\n";

// Built once by OpenSSL's command line, which takes a second or so.
const std::string& SealedMessage() {
    static const std::string message = OpenSslMessage("rsa2048", kText, "alice", 1800000000);
    return message;
}

struct Failure {
    const char* name;
    std::vector<std::string> args;  // the output file is "keep.txt"
    std::string report;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class ExistingOutput : public ::testing::TestWithParam<Failure> {};

// The names swapped, a message for another key, a damaged message: the
// output keeps its bytes and its mode, and nothing else appears.
TEST_P(ExistingOutput, KeepsItsBytesWhenTheMessageDoesNotOpen) {
    TempDir dir;
    WriteFile(dir / "keep.msg", SealedMessage());
    std::string damaged = ReadFile(dir / "keep.msg");
    size_t letter = damaged.find("**\n") + 3;
    while (!std::isalpha(static_cast<unsigned char>(damaged[letter]))) ++letter;
    damaged[letter] ^= 0x20;
    WriteFile(dir / "damaged.msg", damaged);
    WriteFile(dir / "letter.txt", "a text, given where the message belongs\n");
    WriteFile(dir / "keep.txt", "what the output held before\n");
    ASSERT_EQ(chmod((dir / "keep.txt").c_str(), 0640), 0);
    const std::vector<std::string> before = dir.Names();

    std::vector<std::string> args = GetParam().args;
    args.push_back("keep.txt");
    const ProcessResult result = RunOpener(args, "", dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "scrivlet-open: " + GetParam().report + "\n");
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "what the output held before\n");
    EXPECT_EQ(ModeOf(dir / "keep.txt"), 0640u);
    EXPECT_EQ(dir.Names(), before);
}

const Failure kFailures[] = {
    {"names_swapped",
     {"-k" + KeyPem("rsa2048"), "letter.txt"},
     "not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""},
    {"another_key",
     {"-k" + KeyPem("rsa2048-second"), "keep.msg"},
     "the message was written for another key (key ID \"alice\"), or its key block at line 5 is damaged"},
    {"damaged",
     {"-k" + KeyPem("rsa2048"), "damaged.msg"},
     "the fingerprint does not match the text: the message was altered or damaged"},
    {"details_of_a_damaged_message",
     {"-i", "-k" + KeyPem("rsa2048"), "damaged.msg"},
     "the fingerprint does not match the text: the message was altered or damaged"},
};

INSTANTIATE_TEST_SUITE_P(Failures, ExistingOutput, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NewOutput, IsPrivateWhateverTheUmask) {
    TempDir dir;
    WriteFile(dir / "message", SealedMessage());
    Shell("umask 022; scrivlet-open -k" + KeyPem("rsa2048") + " message text.txt", dir.path());
    EXPECT_EQ(ReadFile(dir / "text.txt"), kText);
    EXPECT_EQ(ModeOf(dir / "text.txt"), 0600u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"message", "text.txt"}));
}

// The hidden file beside the output never has a longer name than the
// output may have: names of the longest lengths a folder takes work too.
TEST(NewOutput, TakesTheLongestNamesAFolderTakes) {
    TempDir dir;
    WriteFile(dir / "message", SealedMessage());
    for (const size_t length : {247, 248, 251, 255}) {
        const std::string name(length, 'n');
        const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048"), "message", name}, "", dir.path());
        EXPECT_EQ(opened.status, 0) << length << ": " << opened.err;
        EXPECT_EQ(ReadFile(dir / name), kText) << length;
    }
}

// As cp writes into an existing file: its mode stays, a symbolic link leads
// to the file that is replaced and stays a link.
TEST(ReplacedOutput, KeepsItsModeAndALinkToIt) {
    TempDir dir;
    WriteFile(dir / "message", SealedMessage());
    WriteFile(dir / "shared.txt", "old\n");
    ASSERT_EQ(chmod((dir / "shared.txt").c_str(), 0644), 0);
    ASSERT_EQ(symlink("shared.txt", (dir / "link.txt").c_str()), 0);

    const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048"), "message", "link.txt"}, "", dir.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(ReadFile(dir / "shared.txt"), kText);
    EXPECT_EQ(ModeOf(dir / "shared.txt"), 0644u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.txt", "message", "shared.txt"}));
}

TEST(ReplacedOutput, ALinkThatLeadsNowhereIsRefused) {
    TempDir dir;
    WriteFile(dir / "message", SealedMessage());
    ASSERT_EQ(symlink("missing/file", (dir / "dangling").c_str()), 0);
    const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048"), "message", "dangling"}, "", dir.path());
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(opened.err, "scrivlet-open: Failed to create file 'dangling': No such file or directory\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
}

// A device and a FIFO of the test's own take the text in place and stay
// what they are: there is no file to replace. (Made with mknod, which needs
// root, as the tests run.)
TEST(ReplacedOutput, ADeviceIsWrittenInPlace) {
    TempDir dir;
    WriteFile(dir / "message", SealedMessage());
    // The kernel's null device, under a name of the test's own.
    const dev_t null = makedev(1, 3);
    if (mknod((dir / "null").c_str(), S_IFCHR | 0666, null) != 0) GTEST_SKIP() << "mknod needs root";
    ASSERT_EQ(chmod((dir / "null").c_str(), 0666), 0);
    const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048"), "message", "null"}, "", dir.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
    struct stat status;
    ASSERT_EQ(lstat((dir / "null").c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(status.st_rdev, null);
    EXPECT_EQ(ModeOf(dir / "null"), 0666u);
}

TEST(ReplacedOutput, AFifoIsWrittenInPlace) {
    TempDir dir;
    WriteFile(dir / "message", SealedMessage());
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The reader's end, open before the opener runs, so that its write does
    // not wait and the short text waits in the pipe.
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048"), "message", "fifo"}, "", dir.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
    char read[256];
    const ssize_t got = ::read(reader, read, sizeof read);
    close(reader);
    EXPECT_EQ(std::string(read, got > 0 ? static_cast<size_t>(got) : 0), kText);
    struct stat status;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Under a file size limit the write fails instead of killing the program,
// and no part of the text stays: not in a named output, not appended to
// standard output.
TEST(FileSizeLimit, LeavesNothingOfTheText) {
    TempDir dir;
    const std::string text(300 << 10, 'x');
    WriteFile(dir / "message", WriteMessage("rsa2048", "", text));
    WriteFile(dir / "log", "before\n");
    const std::string open = "scrivlet-open -k" + KeyPem("rsa2048") + " message";
    const std::string status = Shell("ulimit -f 100; " + open + " out 2> named.err && echo 0 || echo $?; " +
                                         open + " >> log 2> appended.err && echo 0 || echo $?",
                                     dir.path());
    EXPECT_EQ(status, "1\n1\n");
    EXPECT_EQ(ReadFile(dir / "named.err"), "scrivlet-open: failed to write the text: File too large\n");
    EXPECT_EQ(ReadFile(dir / "appended.err"), "scrivlet-open: failed to write the text: File too large\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(ReadFile(dir / "log"), "before\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"appended.err", "log", "message", "named.err"}));
}

}  // namespace
