#include "keygen/fingerprint.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

std::string Fingerprint(const std::string& subjectPublicKeyInfo) {
    std::string text;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource(
        subjectPublicKeyInfo, true,
        new CryptoPP::HashFilter(hash,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(text), false, 2, ":")));
    return text;
}
