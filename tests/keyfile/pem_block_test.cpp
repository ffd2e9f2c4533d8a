// The PEM armour around DER lengths that end a base64 line exactly, or one
// byte past it: no empty line, no missing line feed.
#include "keyfile/pem_block.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string PemOf(size_t derLength, const std::string& label = "PRIVATE KEY") {
    CryptoPP::SecByteBlock der(derLength);
    for (size_t i = 0; i < derLength; ++i) der[i] = static_cast<CryptoPP::byte>(0xff);
    const CryptoPP::SecByteBlock pem = Pem(label, der, der.size());
    return std::string(reinterpret_cast<const char*>(pem.data()), pem.size());
}

const std::string kLine(64, '/');

TEST(Pem, LinesHoldSixtyFourCharacters) {
    const std::string begin = "-----BEGIN PRIVATE KEY-----\n";
    const std::string end = "-----END PRIVATE KEY-----\n";
    EXPECT_EQ(PemOf(1), begin + "/w==\n" + end);
    EXPECT_EQ(PemOf(47), begin + std::string(60, '/') + "//8=\n" + end);
    EXPECT_EQ(PemOf(48), begin + kLine + "\n" + end);
    EXPECT_EQ(PemOf(49), begin + kLine + "\n/w==\n" + end);
    EXPECT_EQ(PemOf(96), begin + kLine + "\n" + kLine + "\n" + end);
}

TEST(Pem, LabelNamesBothBoundaries) {
    EXPECT_EQ(PemOf(1, "ENCRYPTED PRIVATE KEY"),
              "-----BEGIN ENCRYPTED PRIVATE KEY-----\n/w==\n-----END ENCRYPTED PRIVATE KEY-----\n");
}

}  // namespace
