// Messages that scrivlet did not write: every block made by OpenSSL's command
// line (openssl-message.sh), so that the writer and the reader cannot share
// one mistake about the format.
#include <gtest/gtest.h>

#include "opener_run.h"

namespace {

std::string Text(size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(OpenSslMessages, OpenToTheirTextForEveryTailLength) {
    // Ciphertext stealing takes the last 17 to 32 bytes: every remainder of
    // 16 from 17 bytes up, and texts of whole blocks.
    const size_t sizes[] = {0, 1, 16, 17, 18, 31, 32, 33, 47, 48, 100, 4097};
    for (size_t size : sizes) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string text = Text(size);
        const ProcessResult opened =
            RunOpener({"-k" + KeyPem("rsa2048")}, OpenSslMessage("rsa2048", text, "bob", 1765000000));
        EXPECT_EQ(opened.status, 0);
        EXPECT_EQ(opened.err, "");
        EXPECT_EQ(opened.out, Padded(text));
    }
}

TEST(OpenSslMessages, OpenWithLargerKeys) {
    for (const char* key : {"rsa3072", "rsa4096"}) {
        SCOPED_TRACE(key);
        const ProcessResult opened =
            RunOpener({"-k" + KeyPem(key)}, OpenSslMessage(key, "a text for a larger key", "", 1));
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(opened.out, "a text for a larger key");
    }
}

TEST(OpenSslMessages, ShowTheDateStampAsUtc) {
    const struct {
        long long seconds;
        const char* shown;
    } dates[] = {{0, "1970-01-01T00:00:00Z"},
                 {951782400, "2000-02-29T00:00:00Z"},
                 {1765000000, "2025-12-06T05:46:40Z"},
                 {253402300799, "9999-12-31T23:59:59Z"},
                 {253402300800, "10000-01-01T00:00:00Z"}};
    for (const auto& date : dates) {
        SCOPED_TRACE(date.shown);
        const ProcessResult shown =
            RunOpener({"-i", "-k" + KeyPem("rsa2048")}, OpenSslMessage("rsa2048", "x", "erin", date.seconds));
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, std::string("Key ID: erin\nWritten: ") + date.shown + "\n");
    }
}

}  // namespace
