/*
 * Reads the private key and turns a KeyFileProblem into one printed line and false; the key keeps
 * its old value then, and other exceptions pass through.
 */
#include "open/private_key_file.h"

#include <iostream>

#include "common/globals.h"
#include "format/printable_text.h"
#include "keyfile/rsa_key_file.h"

bool LoadPrivateKey(const STLString& fileName, const std::string& passphraseFile,
                    CryptoPP::RSA::PrivateKey& key) {
    try {
        key = ReadPrivateKeyFile(fileName, PassphraseSource{passphraseFile});
        return true;
    } catch (const KeyFileProblem& problem) {
        std::cerr << gProgramName << ": " << PrintableText(problem.what()) << std::endl;
        return false;
    }
}
