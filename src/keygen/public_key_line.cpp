#include "keygen/public_key_line.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include <cstring>

#include "keyline/key_line.h"

namespace {

// The DER AlgorithmIdentifier of rsaEncryption: SEQUENCE { OID, NULL }.
const size_t kAlgorithmIdentifierLength = 15;
// INTEGER 65537: tag, length, three bytes.
const size_t kExponentLength = 5;

// A DER element's whole length from its content's.
size_t Element(size_t content) {
    size_t lengthBytes = 1;
    if (content >= 0x80) {
        for (size_t rest = content; rest > 0; rest >>= 8) ++lengthBytes;
    }
    return 1 + lengthBytes + content;
}

}  // namespace

std::string PublicKeyLine(const std::string& subjectPublicKeyInfo, const std::optional<std::string>& keyId) {
    KeyLine line;
    line.hasId = keyId.has_value();
    line.id = keyId.value_or("");
    CryptoPP::StringSource(subjectPublicKeyInfo, true,
                           new CryptoPP::HexEncoder(new CryptoPP::StringSink(line.hex), false));
    return FormatKeyLine(line);
}

// A modulus of exactly `bits` bits takes bits / 8 + 1 bytes as a DER
// INTEGER: its top bit is set, so a whole top byte needs a zero before it.
size_t PublicKeyLineLength(unsigned int bits, const std::optional<std::string>& keyId) {
    const size_t modulus = Element(bits / 8 + 1);
    const size_t rsaPublicKey = Element(modulus + kExponentLength);
    const size_t bitString = Element(1 + rsaPublicKey);
    const size_t info = Element(kAlgorithmIdentifierLength + bitString);
    const size_t idPart = keyId ? std::strlen(kKeyLinePrefix) + keyId->size() + 1 : 0;
    return idPart + 2 * info;
}
