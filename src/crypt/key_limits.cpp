/*
 * Measures a public key's modulus and exponent in bits and throws at the first limit exceeded.
 */
#include "crypt/key_limits.h"

#include <cryptopp/rsa.h>

#include <string>

namespace {

[[noreturn]] void Refuse(const std::string& text) {
    throw CryptoPP::Exception(CryptoPP::Exception::INVALID_DATA_FORMAT, text);
}

}  // namespace

void CheckKeySize(const CryptoPP::RSAFunction& key) {
    const size_t modulusBits = key.GetModulus().BitCount();
    const size_t exponentBits = key.GetPublicExponent().BitCount();
    if (modulusBits > kLargestModulusBits) {
        Refuse("RSA modulus of " + std::to_string(modulusBits) + " bits exceeds the limit of " +
               std::to_string(kLargestModulusBits) + " bits");
    }
    // Both conditions must hold: a 3072-bit modulus passes with an exponent of whatever length,
    // while a 3073-bit one passes with 64 exponent bits and is refused with 65.
    if (modulusBits > kLargestFreeExponentModulusBits && exponentBits > kLargestExponentBits) {
        Refuse("RSA public exponent of " + std::to_string(exponentBits) + " bits exceeds the limit of " +
               std::to_string(kLargestExponentBits) + " bits for a modulus longer than " +
               std::to_string(kLargestFreeExponentModulusBits) + " bits");
    }
}
