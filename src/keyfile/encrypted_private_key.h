// PKCS #8 EncryptedPrivateKeyInfo with the PBES2 scheme (RFC 8018), as
// OpenSSL 3 writes it: the key derived from the passphrase by PBKDF2 with
// HMAC-SHA-1, -256 or -512, or by scrypt (RFC 7914); the PrivateKeyInfo
// encrypted with AES-128, -192 or -256 in CBC mode. The key derivation's cost
// is checked against kdf_limits.h before any of it is done.
#pragma once

#include <cryptopp/cryptlib.h>
#include <cryptopp/secblock.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// The file is an EncryptedPrivateKeyInfo that cannot be opened without
// trying a passphrase: a scheme, hash or cipher not read here, damaged
// parameters, or a cost beyond the bounds. what() says which, in words that
// follow "the private key in 'FILE' ".
class KeyProtectionProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The passphrase does not decrypt the key.
class WrongPassphrase : public std::runtime_error {
public:
    WrongPassphrase() : std::runtime_error("wrong passphrase") {}
};

enum class KeyDerivation { kPbkdf2Sha1, kPbkdf2Sha256, kPbkdf2Sha512, kScrypt };

struct EncryptedPrivateKey {
    KeyDerivation derivation = KeyDerivation::kPbkdf2Sha256;
    std::string salt;
    std::uint64_t iterations = 0;   // PBKDF2
    std::uint64_t cost = 0;         // scrypt N
    std::uint64_t blockSize = 0;    // scrypt r
    std::uint64_t parallelism = 0;  // scrypt p
    size_t keyLength = 0;           // of the AES key, in bytes
    std::string iv;
    std::string ciphertext;
};

// The parts of `der` when it has the shape of an EncryptedPrivateKeyInfo
// (a SEQUENCE of an algorithm and an OCTET STRING), nothing when it has
// not. Throws KeyProtectionProblem when it has the shape but cannot be
// opened here, or asks for more work than allowed.
std::optional<EncryptedPrivateKey> ReadEncryptedPrivateKeyInfo(const std::string& der);

// The DER PrivateKeyInfo inside; throws WrongPassphrase.
CryptoPP::SecByteBlock DecryptPrivateKeyInfo(const EncryptedPrivateKey& key,
                                             const CryptoPP::SecByteBlock& passphrase);

// The iterations of PBKDF2-HMAC-SHA-256 that EncryptPrivateKeyInfo asks
// for: the OWASP Password Storage Cheat Sheet's recommendation. OpenSSL's
// command line reads it; it would not read a key under the scrypt costs
// that guide recommends, which exceed OpenSSL's 32 MiB limit.
const std::uint32_t kWrittenPbkdf2Iterations = 600'000;

// A DER EncryptedPrivateKeyInfo of `privateKeyInfo`: PBES2 with
// PBKDF2-HMAC-SHA-256 (kWrittenPbkdf2Iterations, a 16-byte salt) and
// AES-256-CBC.
std::string EncryptPrivateKeyInfo(const CryptoPP::SecByteBlock& privateKeyInfo,
                                  const CryptoPP::SecByteBlock& passphrase,
                                  CryptoPP::RandomNumberGenerator& random);
