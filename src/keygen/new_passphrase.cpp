/*
 * Gets the passphrase for a new private key from a file or from two terminal prompts, and returns
 * only one that is non-empty and holds no NUL byte. Each refusal made here is thrown as
 * PassphraseProblem, so a caller that gets a value back need not check it again.
 */
#include "keygen/new_passphrase.h"

#include <cstring>

#include "keyfile/passphrase.h"

namespace {

const char kNoTerminal[] =
    "there is no terminal to ask for the passphrase on; give it with --passphrase-file FILE";

// OpenSSL reads a passphrase as a C string: it would stop at a NUL byte and
// never open the key made with the whole.
void RefuseNul(const CryptoPP::SecByteBlock& passphrase, const std::string& where) {
    if (std::memchr(passphrase.data(), 0, passphrase.size()) == nullptr) return;
    throw PassphraseProblem("the passphrase" + where +
                            " holds a NUL byte, which OpenSSL takes as its end; the key was not made");
}

}  // namespace

CryptoPP::SecByteBlock NewPassphrase(const std::string& privateKeyFile, const std::string& passphraseFile) {
    if (!passphraseFile.empty()) {
        CryptoPP::SecByteBlock passphrase = ReadPassphraseFile(passphraseFile);
        if (passphrase.empty())
            throw PassphraseProblem("the passphrase in '" + passphraseFile + "' is empty");
        RefuseNul(passphrase, " in '" + passphraseFile + "'");
        return passphrase;
    }
    CryptoPP::SecByteBlock passphrase =
        AskPassphrase("Passphrase for the new private key '" + privateKeyFile + "': ", kNoTerminal);
    if (passphrase.empty()) throw PassphraseProblem("the passphrase is empty; the key was not made");
    // An empty first answer has already been refused, so nobody is asked to repeat one.
    const CryptoPP::SecByteBlock again = AskPassphrase("The same passphrase again: ", kNoTerminal);
    // The answers are compared before the NUL check, so a typing slip is reported as a difference.
    if (again != passphrase) throw PassphraseProblem("the two passphrases differ; the key was not made");
    RefuseNul(passphrase, "");
    return passphrase;
}
