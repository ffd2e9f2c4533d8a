// In-process checks of a message: its line layout, and opening it with the
// private key of a key made for the run.
#pragma once

#include <cryptopp/rsa.h>

#include <string>

// True when `message` has the banner, the ID line for `keyId`, the blocks in
// their order with base64 lines of 72 characters, and nothing after "*".
bool CheckMessageLayout(const std::string& message, const std::string& keyId);

// The padded text the message holds, or "<unopened: reason>" when the key
// block, the text block, the fingerprint or the date stamp does not open.
std::string OpenMessageText(const std::string& message, const CryptoPP::RSA::PrivateKey& key);

// The text as the writer pads it: spaces up to 17 bytes.
std::string PaddedText(std::string text);
