#include "crypt/public_key.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include "common/globals.h"
#include "crypt/key_limits.h"

KeyEncryptor LoadPublicKey() {
    CryptoPP::StringSource keyBytes(gKeyHex, true, new CryptoPP::HexDecoder);
    KeyEncryptor encryptor(keyBytes);
    CheckKeySize(encryptor.GetKey());
    return encryptor;
}
