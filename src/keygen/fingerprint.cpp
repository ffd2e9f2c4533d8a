#include "keygen/fingerprint.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

namespace {

const size_t kGroupDigits = 4;

}  // namespace

std::string Fingerprint(const std::string& subjectPublicKeyInfo) {
    std::string hex;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource(subjectPublicKeyInfo, true,
                           new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
    std::string text = "SHA256:";
    for (size_t at = 0; at < hex.size(); at += kGroupDigits) {
        if (at > 0) text += ' ';
        text += hex.substr(at, kGroupDigits);
    }
    return text;
}
