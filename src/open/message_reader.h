// Opens a message with the recipient's private key and checks everything it
// claims: the message key, the text, its fingerprint and the date stamp.
#pragma once

#include <cryptopp/rng.h>
#include <cryptopp/rsa.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct MessageContents {
    std::string keyId;
    int64_t writtenAt = 0;  // seconds since 1970, UTC
    // The text as it was fingerprinted, padding included, inside the input.
    char* text = nullptr;
    size_t textSize = 0;
};

// Opens the first message in the `size` bytes at `data`, decoding and
// decrypting in place. The RSA work is bounded by the key: a key block of
// another length than the modulus is refused before any of it. Throws
// MessageError with the line a person reads.
MessageContents OpenMessageInPlace(char* data, size_t size, const CryptoPP::RSA::PrivateKey& key,
                                   CryptoPP::RandomNumberGenerator& rng);
