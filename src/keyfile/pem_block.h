// The PEM wrapping of a key file, as OpenSSL writes and reads it: base64
// between "-----BEGIN <label>-----" and "-----END <label>-----", with
// optional "Name: value" header lines (an encrypted PKCS #1 key carries
// "Proc-Type: 4,ENCRYPTED" there).
#pragma once

#include <cryptopp/secblock.h>

#include <string>

struct PemBlock {
    std::string label;  // "PRIVATE KEY", "RSA PRIVATE KEY", ...
    bool encryptedHeader = false;
    std::string der;
};

// Finds the first PEM block in `text`; false when there is none or its END
// line is missing or names another label.
bool FindPemBlock(const std::string& text, PemBlock& block);

// "-----BEGIN <label>-----", the base64 of `der` in lines of 64 characters,
// "-----END <label>-----", each line ending in a line feed, no header lines.
// The label is "PRIVATE KEY" or "ENCRYPTED PRIVATE KEY".
CryptoPP::SecByteBlock Pem(const std::string& label, const CryptoPP::byte* der, size_t size);
