// What scrivlet-keygen -p writes reads back with its parameters; each
// encryption draws its own salt and IV; only the right passphrase gives the
// key back.
#include "keyfile/encrypted_private_key.h"

#include <cryptopp/osrng.h>
#include <gtest/gtest.h>

#include <string>

namespace {

CryptoPP::SecByteBlock Bytes(const std::string& text) {
    return CryptoPP::SecByteBlock(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
}

// A DER SEQUENCE, as a PrivateKeyInfo is one, of 40 content bytes.
const std::string kPrivateKeyInfo = "\x30\x28" + std::string(40, '\x05');

TEST(EncryptedPrivateKey, WrittenKeyReadsBackWithItsParameters) {
    CryptoPP::AutoSeededRandomPool random;
    const CryptoPP::SecByteBlock passphrase = Bytes("correct horse");
    const std::string first = EncryptPrivateKeyInfo(Bytes(kPrivateKeyInfo), passphrase, random);
    const std::string second = EncryptPrivateKeyInfo(Bytes(kPrivateKeyInfo), passphrase, random);

    const auto read = ReadEncryptedPrivateKeyInfo(first);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->derivation, KeyDerivation::kPbkdf2Sha256);
    EXPECT_EQ(read->iterations, 600000u);
    EXPECT_EQ(read->keyLength, 32u);
    EXPECT_EQ(read->salt.size(), 16u);
    EXPECT_EQ(read->iv.size(), 16u);
    EXPECT_EQ(read->ciphertext.size(), 48u);

    const auto other = ReadEncryptedPrivateKeyInfo(second);
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(read->salt, other->salt);
    EXPECT_NE(read->iv, other->iv);
    EXPECT_NE(read->ciphertext, other->ciphertext);

    EXPECT_EQ(DecryptPrivateKeyInfo(*read, passphrase), Bytes(kPrivateKeyInfo));
    EXPECT_THROW(DecryptPrivateKeyInfo(*read, Bytes("correct horse ")), WrongPassphrase);
}

// Plain keys and anything else not shaped like an EncryptedPrivateKeyInfo
// are left to the other readers.
TEST(EncryptedPrivateKey, OtherShapesAreNotTakenForIt) {
    const std::string shapes[] = {
        "",
        kPrivateKeyInfo,
        std::string("\x30\x03\x02\x01\x00", 5),                           // PrivateKeyInfo's start
        std::string("\x30\x08\x30\x03\x06\x01\x2a\x03\x01\x00", 10),      // a BIT STRING, as a public key
        std::string("\x30\x08\x30\x03\x06\x01\x2a\x04\x01\x00\x00", 11),  // a byte after the end
    };
    for (const std::string& der : shapes)
        EXPECT_FALSE(ReadEncryptedPrivateKeyInfo(der).has_value()) << der.size();
}

}  // namespace
