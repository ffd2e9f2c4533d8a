/*
 * Decodes key hex into an encryptor and hands it out only after the size check passes.
 */
#include "crypt/public_key.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include "crypt/key_limits.h"

KeyEncryptor LoadPublicKey(const std::string& keyHex) {
    CryptoPP::StringSource keyBytes(keyHex, true, new CryptoPP::HexDecoder);
    KeyEncryptor encryptor(keyBytes);
    CheckKeySize(encryptor.GetKey());
    return encryptor;
}
