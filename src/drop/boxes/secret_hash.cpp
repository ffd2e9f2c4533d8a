#include "drop/boxes/secret_hash.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/misc.h>
#include <cryptopp/sha.h>

std::string Sha256Hex(const std::string& secret) {
    CryptoPP::SHA256 hash;
    std::string hex;
    CryptoPP::StringSource(
        secret, true,
        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
    return hex;
}

bool SameHash(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    return CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(a.data()),
                                     reinterpret_cast<const CryptoPP::byte*>(b.data()), a.size());
}
