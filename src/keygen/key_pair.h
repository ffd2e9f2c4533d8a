// An RSA key pair with public exponent 65537, in the DER forms that OpenSSL
// and the writer take.
#pragma once

#include <cryptopp/cryptlib.h>
#include <cryptopp/secblock.h>

#include <string>

struct KeyPair {
    CryptoPP::SecByteBlock privateKeyInfo;  // PKCS #8 PrivateKeyInfo, DER
    std::string subjectPublicKeyInfo;       // X.509 SubjectPublicKeyInfo, DER
};

// Draws a key pair with a modulus of exactly `bits` bits from `random`.
KeyPair GenerateKeyPair(CryptoPP::RandomNumberGenerator& random, unsigned int bits);
