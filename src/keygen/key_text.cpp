#include "keygen/key_text.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

std::string KeyText(const std::string& subjectPublicKeyInfo, const std::optional<std::string>& keyId) {
    std::string text = keyId ? "Key:" + *keyId + ":" : "";
    CryptoPP::StringSource(subjectPublicKeyInfo, true,
                           new CryptoPP::HexEncoder(new CryptoPP::StringSink(text), false));
    return text;
}

bool IsUsableKeyId(const std::string& keyId) {
    return keyId.find_first_of(":\r\n") == std::string::npos;
}
