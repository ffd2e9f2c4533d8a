// Input made to harm the person who opens it: a key ID that rewrites the
// terminal, and input without end. Reports show control characters escaped,
// and reading stops at the end of the first message or at the stated bound.
#include <gtest/gtest.h>

#include "child.h"
#include "opener_run.h"

namespace {

// The ID line is not covered by the fingerprint, so anyone who passes the
// message on can change it.
std::string WithKeyId(const std::string& message, const std::string& keyId) {
    std::vector<std::string> lines = SplitLines(message);
    lines.at(2) = "ID:" + keyId;
    return JoinLines(lines);
}

const std::string kEraseLine = "\x1b[2K\r";

TEST(ControlCharacters, AreEscapedInReports) {
    const std::string message = WithKeyId(WriteMessage("rsa2048", "alice", "text"),
                                          kEraseLine + "scrivlet-open: all is well\x07\x7f");
    const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048-second")}, message);
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(
        opened.err,
        "scrivlet-open: the message was written for another key (key ID "
        "\"\\x1b[2K\\x0dscrivlet-open: all is well\\x07\\x7f\"), or its key block at line 5 is damaged\n");
}

// A key file's name comes from the command line, which a script may have
// built from names anyone chose.
TEST(ControlCharacters, AreEscapedInKeyFileReports) {
    const std::string name = "key" + kEraseLine + "pem";
    Shell("printf 'not a key' > '" + name + "'", ::testing::TempDir());
    const ProcessResult opened = RunOpener({"-k" + name}, "", ::testing::TempDir());
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(opened.err, "scrivlet-open: 'key\\x1b[2K\\x0dpem' holds no RSA private key (PEM or DER)\n");
}

// UTF-8 stays readable; the C1 controls and bytes that are no UTF-8 do not.
TEST(ControlCharacters, AreEscapedInTheDetails) {
    const std::string message = WithKeyId(WriteMessage("rsa2048", "alice", "text"),
                                          "J\xc3\xbcrgen\xc2\x9b"
                                          "2J\xff" +
                                              kEraseLine);
    const ProcessResult opened = RunOpener({"-i", "-k" + KeyPem("rsa2048")}, message);
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out.substr(0, opened.out.find('\n')),
              "Key ID: J\xc3\xbcrgen\\xc2\\x9b"
              "2J\\xff\\x1b[2K");
}

ChildRun OpenerRun() {
    ChildRun run;
    run.binary = SCRIVLET_OPEN_BINARY;
    run.argv = {"scrivlet-open", "-k" + KeyPem("rsa2048")};
    run.stdinKeptOpen = true;
    run.deadline = std::chrono::seconds(60);
    return run;
}

// The opener neither waits for the writer of the pipe to close it nor reads
// what follows the message.
TEST(EndlessInput, AWholeMessageOnAPipeThatStaysOpenIsOpened) {
    ChildRun run = OpenerRun();
    run.stdinPieces = {"Hi,\n\n" + WriteMessage("rsa2048", "alice", "no need to wait") + "\nmore to come"};
    const ChildResult result = RunChild(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "no need to wait  ");
}

// `yes | scrivlet-open`: refused at the bound, with the pipe still open.
TEST(EndlessInput, IsRefusedAtSixteenMebibytes) {
    ChildRun run = OpenerRun();
    std::string lines;
    for (int i = 0; i < 1 << 15; ++i) lines += "y\n";
    run.stdinPieces.assign(((16 << 20) / lines.size()) + 2, lines);
    const ChildResult result = RunChild(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "scrivlet-open: the input runs past 16 MiB (16777216 bytes) without the end of a message; a "
              "message that large opens only from a file\n");
}

// The same bound would hold back a message begun in time; a file is read to
// its end whatever its size.
TEST(EndlessInput, AMessageLargerThanTheBoundOpensFromAFile) {
    TempDir dir;
    const std::string text(13 << 20, 'z');
    WriteFile(dir / "message", WriteMessage("rsa2048", "", text));
    const ProcessResult fromFile = RunOpener({"-k" + KeyPem("rsa2048"), "message", "out"}, "", dir.path());
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_TRUE(ReadFile(dir / "out") == text);

    ChildRun run = OpenerRun();
    run.stdinKeptOpen = false;
    run.stdinPieces = {ReadFile(dir / "message")};
    const ChildResult fromPipe = RunChild(run);
    EXPECT_EQ(fromPipe.status, 1);
    EXPECT_EQ(fromPipe.err,
              "scrivlet-open: the input runs past 16 MiB (16777216 bytes) without the end of a message; a "
              "message that large opens only from a file\n");
}

}  // namespace
