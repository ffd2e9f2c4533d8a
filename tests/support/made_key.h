// Public keys made at run time to try the key size limits: a modulus and a
// public exponent of chosen bit lengths. No private key exists for them, so
// a message under one cannot be opened; they serve to show what is refused.
#pragma once

#include <cstddef>
#include <string>

// The key hex (lower-case DER of a SubjectPublicKeyInfo) of an RSA public key
// with a random odd modulus of exactly `modulusBits` bits and the exponent
// 2^(exponentBits-1) + 1 (65537 for 17 bits), which stays below the modulus.
std::string MadePublicKeyHex(size_t modulusBits, size_t exponentBits);
