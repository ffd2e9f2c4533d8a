// The text block's direct CBC with ciphertext stealing against the crypto
// library's StreamTransformationFilter over the same mode, and the whole
// block against the library's filter and base64 encoder in one pipeline.
#include "crypt/text_cipher.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rijndael.h>
#include <gtest/gtest.h>

#include "crypt/base64_lines.h"

namespace {

// Both ciphers take their key and IV from here, so that their outputs can be compared byte for
// byte.
struct Secrets {
    CryptoPP::byte key[kMessageKeySize];
    CryptoPP::byte iv[kIvSize];
};

// The test framework builds a new fixture for each test, so key, IV and texts differ from test to
// test and from run to run. A failure is therefore reported by the text's length, not by its
// bytes.
class TextCipher : public ::testing::Test {
protected:
    CryptoPP::AutoSeededRandomPool rng;
    Secrets secrets;

    void SetUp() override {
        rng.GenerateBlock(secrets.key, sizeof secrets.key);
        rng.GenerateBlock(secrets.iv, sizeof secrets.iv);
    }

    std::string RandomBytes(size_t size) {
        std::string bytes(size, '\0');
        rng.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(&bytes[0]), size);
        return bytes;
    }

    // An `encoder` must come from `new` and not be used afterwards: the pipeline owns what is
    // attached to it and deletes it. With none given, the raw ciphertext is returned.
    std::string LibraryCipher(const std::string& text, CryptoPP::BufferedTransformation* encoder = nullptr) {
        std::string out;
        CryptoPP::CBC_CTS_Mode<CryptoPP::Rijndael>::Encryption mode(secrets.key, kMessageKeySize, secrets.iv);
        CryptoPP::BufferedTransformation* sink = new CryptoPP::StringSink(out);
        if (encoder != nullptr) {
            encoder->Attach(sink);
            sink = encoder;
        }
        // The source pumps the whole text and the end of the message while it is constructed, so
        // `out` is complete once this statement ends. The filter only refers to `mode`, which has
        // to outlive it.
        CryptoPP::StringSource(text, true, new CryptoPP::StreamTransformationFilter(mode, sink));
        return out;
    }

    std::string OwnCipher(const std::string& text, std::vector<size_t>* pieceSizes = nullptr) {
        std::string out;
        // Each piece is copied inside the callback, so nothing here relies on the pointer staying
        // valid after it returns.
        EncryptTextInPieces(reinterpret_cast<const uint8_t*>(text.data()), text.size(), secrets.key,
                            secrets.iv, [&](const uint8_t* piece, size_t size) {
                                out.append(reinterpret_cast<const char*>(piece), size);
                                if (pieceSizes != nullptr) pieceSizes->push_back(size);
                            });
        return out;
    }

    std::string OwnBlock(const std::string& text) {
        STLString block;
        AppendTextBlock(text, secrets.key, secrets.iv, block);
        return block;
    }
};

TEST_F(TextCipher, MatchesTheLibraryFrom17To200Bytes) {
    // The range takes in every remainder of the length by 16, and so every size of a last block,
    // full ones included.
    for (size_t size = kMinimumTextSize; size <= 200; ++size) {
        const std::string text = RandomBytes(size);
        ASSERT_EQ(OwnCipher(text), LibraryCipher(text)) << "length " << size;
    }
}

TEST_F(TextCipher, MatchesTheLibraryAroundPieceBoundaries) {
    for (size_t whole : {kTextPieceSize, 2 * kTextPieceSize}) {
        // Ciphertext stealing works on the last two blocks together. Just past a boundary, say one
        // byte over, those two lie on both sides of it, so the lengths run on until two whole
        // blocks and a byte have followed.
        for (size_t size = whole; size <= whole + 2 * 16 + 1; ++size) {
            const std::string text = RandomBytes(size);
            ASSERT_EQ(OwnCipher(text), LibraryCipher(text)) << "length " << size;
        }
    }
}

TEST_F(TextCipher, MatchesTheLibraryOnLargeTexts) {
    // The first length is whole blocks; the second leaves 5 bytes for the last one.
    for (size_t size : {size_t{1} << 20, (size_t{3} << 20) + 5}) {
        const std::string text = RandomBytes(size);
        ASSERT_EQ(OwnCipher(text), LibraryCipher(text)) << "length " << size;
    }
}

TEST_F(TextCipher, PiecesButTheLastAreWholeLinesAndBlocks) {
    std::vector<size_t> sizes;
    const size_t size = 3 * kTextPieceSize + 100;
    OwnCipher(RandomBytes(size), &sizes);
    ASSERT_EQ(sizes.size(), 4u);
    size_t total = 0;
    // The last piece is left out, as it takes whatever remains; the sum below accounts for it.
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i] % kBase64LineBytes, 0u);
        EXPECT_EQ(sizes[i] % 16, 0u);
        total += sizes[i];
    }
    EXPECT_EQ(total + sizes.back(), size);
}

TEST_F(TextCipher, BlockMatchesTheLibraryPipeline) {
    // 54 bytes make 72 base64 digits, exactly one full line, while 100 bytes make 136, a full line
    // and one of 64. 17 bytes end in padding.
    for (size_t size : {size_t{17}, size_t{54}, size_t{100}, kTextPieceSize + 1, (size_t{2} << 20) + 3}) {
        const std::string text = RandomBytes(size);
        ASSERT_EQ(OwnBlock(text), LibraryCipher(text, new CryptoPP::Base64Encoder(nullptr, true, 72)))
            << "length " << size;
    }
}

}  // namespace
