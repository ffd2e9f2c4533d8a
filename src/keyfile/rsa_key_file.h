// RSA key files as OpenSSL and scrivlet-keygen write them. A private key:
// PEM or DER of PKCS #8 PrivateKeyInfo ("PRIVATE KEY"), of PKCS #1
// ("RSA PRIVATE KEY"), or of a passphrase-protected PKCS #8
// EncryptedPrivateKeyInfo ("ENCRYPTED PRIVATE KEY"). A public key: PEM or
// DER of X.509 SubjectPublicKeyInfo ("PUBLIC KEY") or of PKCS #1
// ("RSA PUBLIC KEY"). Only the first MiB of a file is read.
#pragma once

#include <cryptopp/rsa.h>

#include <stdexcept>
#include <string>

// The key cannot be had; what() is the whole line, without the program name.
class KeyFileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the passphrase of a protected key comes from: the first line of
// `file`, or when it is empty the terminal.
struct PassphraseSource {
    std::string file;
};

// The private key in `fileName`, asking for its passphrase when it is
// protected. Throws KeyFileProblem, also for a public key.
CryptoPP::RSA::PrivateKey ReadPrivateKeyFile(const std::string& fileName, const PassphraseSource& passphrase);

// The public key in `fileName`, or the public half of the private key there.
CryptoPP::RSA::PublicKey ReadPublicHalf(const std::string& fileName, const PassphraseSource& passphrase);
