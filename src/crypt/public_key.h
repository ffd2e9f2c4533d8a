// The recipient's public key as the writer uses it: loaded from the key hex
// and held to the limits of key_limits.h. Whoever must know before writing
// whether the writer would take the key loads it here too.
#pragma once

#include <cryptopp/oaep.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <string>

using KeyEncryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1, CryptoPP::P1363_MGF1>>::Encryptor;

// Decodes `keyHex` as a DER public key and checks its size. Throws the
// crypto library's Exception when the writer could not use the key.
KeyEncryptor LoadPublicKey(const std::string& keyHex);
