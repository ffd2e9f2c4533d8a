// Texts written by scrivlet and opened again by scrivlet-open, byte for byte,
// with keys of 2048, 3072 and 4096 bits made by `openssl genpkey`, in every
// form a private key comes in, from files and from pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "crypt/text_cipher.h"
#include "opener_run.h"
#include "round_trip_texts.h"

namespace {

std::string UtcText(std::time_t seconds) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
    return text;
}

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, OpensEveryShortTextAsItWasPadded) {
    const std::string texts[] = {"",
                                 "a",
                                 "0123456789abcdef",
                                 "0123456789abcdefg",
                                 "0123456789abcdefgh",
                                 "ends in a line feed and spaces \n  ",
                                 EveryByteValue()};
    for (const std::string& text : texts) {
        SCOPED_TRACE(std::to_string(text.size()) + " bytes");
        TempDir dir;
        WriteFile(dir / "message", WriteMessage(GetParam(), "alice", text));
        const ProcessResult opened = RunOpener({"-k" + KeyPem(GetParam()), dir / "message"});
        EXPECT_EQ(opened.status, 0);
        EXPECT_EQ(opened.err, "");
        EXPECT_TRUE(opened.out == Padded(text)) << "opened " << opened.out.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, RoundTrip, ::testing::Values("rsa2048", "rsa3072", "rsa4096"));

// The writer encrypts in pieces of kTextPieceSize bytes of whole blocks and
// steals from the last 17 to 32 bytes: texts on either side of those edges.
TEST(RoundTripSizes, OpensTextsAcrossTheWritersPieceBoundaries) {
    const size_t sizes[] = {kTextPieceSize + kMinimumTextSize - 1,
                            kTextPieceSize + kMinimumTextSize,
                            kTextPieceSize + kMinimumTextSize + 15,
                            kTextPieceSize + kMinimumTextSize + 16,
                            2 * kTextPieceSize + 32,
                            3 * kTextPieceSize + 33};
    for (size_t size : sizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string text = Pattern(size);
        const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048")}, WriteMessage("rsa2048", "", text));
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_TRUE(opened.out == text) << "opened " << opened.out.size() << " bytes";
    }
}

TEST(RoundTripPipes, OpensSeveralMebibytesThroughPipesBothWays) {
    TempDir dir;
    const std::string text = Pattern((size_t{5} << 20) + 3);
    WriteFile(dir / "text", text);
    WriteFile(dir / "key.txt", ReadFile(kKeys + "/rsa4096.hex") + "\n");
    Shell("cat text | scrivlet -kkey.txt | cat | scrivlet-open -k " + KeyPem("rsa4096") + " | cat > opened",
          dir.path());
    EXPECT_TRUE(ReadFile(dir / "opened") == text);
}

TEST(RoundTripFiles, WritesTheNamedOutputFileAndNothingElse) {
    TempDir dir;
    WriteFile(dir / "message", WriteMessage("rsa3072", "carol", "to a file, not to standard output"));
    WriteFile(dir / "out", "old contents, longer than the new ones to prove the file is truncated first");
    const ProcessResult opened = RunOpener({"-k", KeyPem("rsa3072"), "message", "out"}, "", dir.path());
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.out, "");
    EXPECT_EQ(opened.err, "");
    EXPECT_EQ(ReadFile(dir / "out"), "to a file, not to standard output");
}

TEST(Details, ShowTheKeyIdAndWhenTheMessageWasWritten) {
    const std::time_t before = std::time(nullptr);
    const std::string message = WriteMessage("rsa2048", "alice", "the text is not shown");
    const std::time_t after = std::time(nullptr);
    const ProcessResult shown = RunOpener({"-i", "-k" + KeyPem("rsa2048")}, message);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    const std::string head = "Key ID: alice\nWritten: ";
    // The stamp is any second the writer ran in, however long it took.
    std::vector<std::string> possible;
    for (std::time_t second = before; second <= after; ++second)
        possible.push_back(head + UtcText(second) + "\n");
    EXPECT_NE(std::find(possible.begin(), possible.end(), shown.out), possible.end()) << shown.out;
}

TEST(Details, ShowNoIdForAMessageWrittenForABareKey) {
    const ProcessResult shown = RunOpener({"-k" + KeyPem("rsa2048"), "-i"}, WriteMessage("rsa2048", "", "x"));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out.substr(0, 16), "Key ID:\nWritten:");
}

// Every form OpenSSL writes an unencrypted RSA private key in.
TEST(KeyForms, OpenWithPkcs8AndPkcs1InPemAndDer) {
    TempDir dir;
    const std::string pem = KeyPem("rsa2048");
    Shell("openssl rsa -in " + pem +
              " -traditional -out pkcs1.pem 2>/dev/null;"
              "openssl rsa -in " +
              pem +
              " -traditional -outform DER -out pkcs1.der 2>/dev/null;"
              "openssl pkey -in " +
              pem +
              " -outform DER -out pkcs8.der;"
              "head -1 pkcs1.pem | grep -qx -- '-----BEGIN RSA PRIVATE KEY-----'",
          dir.path());
    const std::string message = WriteMessage("rsa2048", "dave", "one message, four key files");
    for (const char* file : {"pkcs1.pem", "pkcs1.der", "pkcs8.der"}) {
        SCOPED_TRACE(file);
        const ProcessResult opened = RunOpener({std::string("-k") + file}, message, dir.path());
        EXPECT_EQ(opened.status, 0);
        EXPECT_EQ(opened.err, "");
        EXPECT_EQ(opened.out, "one message, four key files");
    }
}

TEST(KeyForms, OpensWithAKeyJustMadeByOpenSslGenpkey) {
    TempDir dir;
    Shell(
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out fresh.pem 2>/dev/null;"
        "{ openssl pkey -in fresh.pem -pubout -outform DER | od -An -v -tx1 | tr -d ' \\n'; echo; } > "
        "fresh.hex;"
        "printf 'a text for a fresh key' | scrivlet -kfresh.hex > message",
        dir.path());
    const ProcessResult opened = RunOpener({"-kfresh.pem", "message"}, "", dir.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.out, "a text for a fresh key");
}

}  // namespace
