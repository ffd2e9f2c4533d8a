// Whole messages for texts that cross the writer's piece boundaries, read
// from a string stream (size known) and from a stream that cannot seek,
// opened with the test key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>

#include "common/globals.h"
#include "crypt/key_text.h"
#include "crypt/message_writer.h"
#include "crypt/text_cipher.h"
#include "message_opener.h"

namespace {

// SCRIVLET_TESTDATA must be a string literal, as it is joined to "/keys" at compile time.
const std::string kKeys = SCRIVLET_TESTDATA "/keys";

// Hands out its bytes 1000 at a time and cannot seek, like a pipe.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
    // Called when the current piece is used up; setg makes the next one readable, the last being
    // as short as what remains. Seeking fails because the base class's seek functions, not
    // overridden here, report failure.
    int_type underflow() override {
        if (at_ == bytes_.size()) return traits_type::eof();
        const size_t size = std::min<size_t>(1000, bytes_.size() - at_);
        setg(&bytes_[at_], &bytes_[at_], &bytes_[at_] + size);
        at_ += size;
        // to_int_type keeps the byte 0xff apart from end of file. Pattern does produce it, first
        // at index 73, where 73 * 7 is 511.
        return traits_type::to_int_type(bytes_[at_ - size]);
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

// The i / 251 term breaks the period of 256 that i * 7 alone would have: byte 0 is 0 but byte 256
// is 1. A lost or repeated piece is thus more likely to show.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

class LargeMessage : public ::testing::TestWithParam<size_t> {
protected:
    // EncryptMessage takes no key argument, so the key has to be parsed into the globals before
    // each test. If the file is missing, the text stays empty and ParseKeyText refuses it, which
    // stops the test here.
    void SetUp() override {
        std::ifstream hex(kKeys + "/rsa1024.hex");
        STLString keyText;
        std::getline(hex, keyText);
        ASSERT_TRUE(ParseKeyText(keyText, "test key"));
    }

    void ExpectOpensTo(const std::string& message, const std::string& text) {
        OpenedMessage opened;
        ASSERT_EQ(OpenMessage(message, kKeys + "/rsa1024.pem", opened), "");
        // Compared inside EXPECT_TRUE so that a difference prints only the size and not megabytes
        // of binary text.
        EXPECT_TRUE(opened.text == text) << "opened text differs, " << opened.text.size() << " bytes";
    }
};

TEST_P(LargeMessage, FromAStreamOfKnownSize) {
    const std::string text = Pattern(GetParam());
    std::istringstream input(text);
    std::ostringstream output;
    ASSERT_TRUE(EncryptMessage(input, output));
    ExpectOpensTo(output.str(), text);
}

TEST_P(LargeMessage, FromAStreamThatCannotSeek) {
    const std::string text = Pattern(GetParam());
    // The stream keeps only a pointer to the buffer, so the buffer is declared first and outlives
    // it.
    UnseekableBuffer buffer(text);
    std::istream input(&buffer);
    std::ostringstream output;
    ASSERT_TRUE(EncryptMessage(input, output));
    ExpectOpensTo(output.str(), text);
}

// The first two sizes lie one byte below and exactly at a full piece plus the minimum text; the
// others span several pieces, the last being 2097157 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, LargeMessage,
                         ::testing::Values(kTextPieceSize + kMinimumTextSize - 1,
                                           kTextPieceSize + kMinimumTextSize, 3 * kTextPieceSize + 40,
                                           (size_t{2} << 20) + 5));

}  // namespace
