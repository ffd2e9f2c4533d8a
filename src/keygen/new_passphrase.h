// The passphrase that protects a new private key: typed twice on the
// terminal, or the first line of a passphrase file. An empty one is refused,
// as it would protect nothing.
#pragma once

#include <cryptopp/secblock.h>

#include <string>

// Throws PassphraseProblem (keyfile/passphrase.h) with the line to show.
CryptoPP::SecByteBlock NewPassphrase(const std::string& privateKeyFile, const std::string& passphraseFile);
