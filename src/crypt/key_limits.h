// Bounds on the work a public key can cause. The RSA step's cost grows fast
// with the modulus and the public exponent, and the key comes from outside:
// a 4-Mbit modulus, or a 65,536-bit modulus with a 65,000-bit exponent,
// holds a processor for many seconds. The limits are those OpenSSL applies
// to RSA public keys, so every key it can use works here too.
#pragma once

#include <cstddef>

namespace CryptoPP {
class RSAFunction;
}

const size_t kLargestModulusBits = 16384;
// The smallest modulus a message can be written for: RSA-OAEP with SHA-1
// takes 42 bytes beside the 16-byte message key, so the modulus needs 58
// bytes, more than 456 bits.
const size_t kSmallestModulusBits = 457;
// Above this modulus length the public exponent is bounded as well.
const size_t kLargestFreeExponentModulusBits = 3072;
const size_t kLargestExponentBits = 64;

// Throws the crypto library's Exception, its text naming the limit, when
// `key` exceeds a limit. Looks only at the lengths, before any RSA work.
void CheckKeySize(const CryptoPP::RSAFunction& key);
