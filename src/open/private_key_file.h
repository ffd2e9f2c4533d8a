// The recipient's private key for scrivlet-open, read by the shared key file
// reader (keyfile/rsa_key_file.h); a protected key's passphrase comes from
// the terminal or from the first line of a passphrase file.
#pragma once

#include <cryptopp/rsa.h>

#include <string>

#include "common/stl_string.h"

// Loads the key; on failure writes one line to standard error and returns
// false. An empty `passphraseFile` means the terminal.
bool LoadPrivateKey(const STLString& fileName, const std::string& passphraseFile,
                    CryptoPP::RSA::PrivateKey& key);
