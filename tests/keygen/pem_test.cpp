// The PEM armour around DER lengths that end a base64 line exactly, or one
// byte past it: no empty line, no missing line feed.
#include "keygen/pem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Pem(size_t derLength) {
    CryptoPP::SecByteBlock der(derLength);
    for (size_t i = 0; i < derLength; ++i) der[i] = static_cast<CryptoPP::byte>(0xff);
    const CryptoPP::SecByteBlock pem = PemPrivateKey(der);
    return std::string(reinterpret_cast<const char*>(pem.data()), pem.size());
}

const std::string kLine(64, '/');

TEST(PemPrivateKey, LinesHoldSixtyFourCharacters) {
    const std::string begin = "-----BEGIN PRIVATE KEY-----\n";
    const std::string end = "-----END PRIVATE KEY-----\n";
    EXPECT_EQ(Pem(1), begin + "/w==\n" + end);
    EXPECT_EQ(Pem(47), begin + std::string(60, '/') + "//8=\n" + end);
    EXPECT_EQ(Pem(48), begin + kLine + "\n" + end);
    EXPECT_EQ(Pem(49), begin + kLine + "\n/w==\n" + end);
    EXPECT_EQ(Pem(96), begin + kLine + "\n" + kLine + "\n" + end);
}

}  // namespace
