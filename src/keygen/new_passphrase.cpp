#include "keygen/new_passphrase.h"

#include "keyfile/passphrase.h"

namespace {

const char kNoTerminal[] =
    "there is no terminal to ask for the passphrase on; give it with --passphrase-file FILE";

}  // namespace

CryptoPP::SecByteBlock NewPassphrase(const std::string& privateKeyFile, const std::string& passphraseFile) {
    if (!passphraseFile.empty()) {
        CryptoPP::SecByteBlock passphrase = ReadPassphraseFile(passphraseFile);
        if (passphrase.empty())
            throw PassphraseProblem("the passphrase in '" + passphraseFile + "' is empty");
        return passphrase;
    }
    CryptoPP::SecByteBlock passphrase =
        AskPassphrase("Passphrase for the new private key '" + privateKeyFile + "': ", kNoTerminal);
    if (passphrase.empty()) throw PassphraseProblem("the passphrase is empty; the key was not made");
    const CryptoPP::SecByteBlock again = AskPassphrase("The same passphrase again: ", kNoTerminal);
    if (again != passphrase) throw PassphraseProblem("the two passphrases differ; the key was not made");
    return passphrase;
}
