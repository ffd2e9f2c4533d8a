// PEM armour for a private key, as OpenSSL writes and reads it.
#pragma once

#include <cryptopp/secblock.h>

// "-----BEGIN PRIVATE KEY-----", the base64 of `privateKeyInfo` in lines of
// 64 characters, "-----END PRIVATE KEY-----", each line ending in a line feed.
CryptoPP::SecByteBlock PemPrivateKey(const CryptoPP::SecByteBlock& privateKeyInfo);
