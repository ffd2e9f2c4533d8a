/*
 * Builds an RSA public key from plain integer arithmetic, without searching for primes, and writes
 * its DER form as hex.
 */
#include "made_key.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/integer.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

std::string MadePublicKeyHex(size_t modulusBits, size_t exponentBits) {
    using CryptoPP::Integer;
    CryptoPP::AutoSeededRandomPool rng;
    // The two top bits set keep the modulus above an exponent of its length.
    Integer modulus(rng, modulusBits - 2);
    // The random part is below 2^(modulusBits-2), so this sum cannot carry and the length stays
    // exact.
    modulus += Integer::Power2(modulusBits - 1) + Integer::Power2(modulusBits - 2);
    modulus.SetBit(0);
    CryptoPP::RSAFunction key;
    key.Initialize(modulus, Integer::Power2(exponentBits - 1) + Integer::One());
    std::string hex;
    CryptoPP::HexEncoder encoder(new CryptoPP::StringSink(hex), false);
    key.DEREncode(encoder);
    encoder.MessageEnd();
    return hex;
}
