// The program's own base64 line writer against the crypto library's
// Base64Encoder with line breaks at 72: the same bytes for every length.
#include "crypt/base64_lines.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <gtest/gtest.h>

namespace {

// Gives the expected text; a full line of 72 characters carries 54 bytes.
std::string LibraryBase64(const std::string& bytes) {
    std::string encoded;
    CryptoPP::StringSource(bytes, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), true, 72));
    return encoded;
}

std::string OwnBase64(const std::string& bytes) {
    STLString encoded;
    AppendBase64Lines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoded);
    return encoded;
}

std::string RandomBytes(CryptoPP::RandomNumberGenerator& rng, size_t size) {
    std::string bytes(size, '\0');
    // Size 0 is used too: &bytes[0] is then the terminator's address, and nothing is written to
    // it.
    rng.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(&bytes[0]), size);
    return bytes;
}

TEST(Base64Lines, MatchesTheLibraryForEveryLengthUpTo600) {
    CryptoPP::AutoSeededRandomPool rng;
    // The range covers every remainder of 3 and several line ends: 594 bytes fill exactly 11
    // lines. Base64LinesSize has to predict the exact size, line feeds included.
    for (size_t size = 0; size <= 600; ++size) {
        const std::string bytes = RandomBytes(rng, size);
        const std::string own = OwnBase64(bytes);
        ASSERT_EQ(own, LibraryBase64(bytes)) << "length " << size;
        ASSERT_EQ(own.size(), Base64LinesSize(size)) << "length " << size;
    }
}

TEST(Base64Lines, MatchesTheLibraryOnLargeRandomInputs) {
    CryptoPP::AutoSeededRandomPool rng;
    // These sizes leave 1, 2 and 0 bytes over after division by 3, so each padding form occurs.
    for (size_t size : {size_t{65536}, size_t{1000001}, size_t{3} << 20}) {
        const std::string bytes = RandomBytes(rng, size);
        const std::string own = OwnBase64(bytes);
        ASSERT_EQ(own, LibraryBase64(bytes)) << "length " << size;
        ASSERT_EQ(own.size(), Base64LinesSize(size)) << "length " << size;
    }
}

TEST(Base64Lines, EveryByteValueInEveryPosition) {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value) bytes += static_cast<char>((value + round) & 0xff);
    // The rounds alone keep most values in one place of the 3-byte groups: 65 stands at 65, 320
    // and 575, each with remainder 2. Dropping 0, 1 or 2 leading bytes moves them through all
    // three places.
    for (size_t skip = 0; skip < 3; ++skip)
        EXPECT_EQ(OwnBase64(bytes.substr(skip)), LibraryBase64(bytes.substr(skip)));
}

TEST(Base64Lines, WholeLinePiecesJoinIntoOneBlock) {
    CryptoPP::AutoSeededRandomPool rng;
    const std::string bytes = RandomBytes(rng, 5 * kBase64LineBytes + 7);
    STLString joined;
    // Two pieces of two lines each, then one of a line and 7 bytes. Cutting at whole lines
    // matters, because a cut elsewhere would leave a short line inside the block.
    for (size_t at = 0; at < 4 * kBase64LineBytes; at += 2 * kBase64LineBytes)
        AppendBase64Lines(reinterpret_cast<const uint8_t*>(bytes.data()) + at, 2 * kBase64LineBytes, joined);
    AppendBase64Lines(reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * kBase64LineBytes,
                      kBase64LineBytes + 7, joined);
    EXPECT_EQ(joined, LibraryBase64(bytes));
}

TEST(Base64Lines, AppendsBehindWhatIsThere) {
    STLString out = "*";
    // Four bytes make "YWJj" and "ZA=="; the star stays in front, and even a short last line gets
    // its line feed.
    AppendBase64Lines(reinterpret_cast<const uint8_t*>("abcd"), 4, out);
    EXPECT_EQ(out, "*YWJjZA==\n");
}

}  // namespace
