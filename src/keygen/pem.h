// PEM armour for a private key, as OpenSSL writes and reads it.
#pragma once

#include <cryptopp/secblock.h>

#include <string>

// "-----BEGIN <label>-----", the base64 of `der` in lines of 64 characters,
// "-----END <label>-----", each line ending in a line feed. The label is
// "PRIVATE KEY" or "ENCRYPTED PRIVATE KEY".
CryptoPP::SecByteBlock Pem(const std::string& label, const CryptoPP::byte* der, size_t size);
