// The recipient's private key file, as OpenSSL and scrivlet-keygen write it:
// PEM (PKCS #8 "PRIVATE KEY" or PKCS #1 "RSA PRIVATE KEY") or DER of either.
// Only the first MiB of the file is read.
#pragma once

#include <cryptopp/rsa.h>

#include "common/stl_string.h"

// Loads the key; on failure writes one line to standard error (an encrypted
// key's line says how to decrypt it) and returns false.
bool ReadPrivateKeyFile(const STLString& fileName, CryptoPP::RSA::PrivateKey& key);
