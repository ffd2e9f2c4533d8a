/*
 * Takes the key line first and loads its hex as a public key second, so each kind of refusal gets
 * its own reason and the key block length comes from the loaded key itself.
 */
#include "drop/settings/drop_key.h"

#include <cryptopp/cryptlib.h>

#include <iostream>

#include "common/globals.h"
#include "crypt/public_key.h"
#include "keyline/key_file_line.h"

bool LoadDropKey(const std::string& keyFile, DropKey& key, std::string& reason) {
    std::string refusal;
    if (!ReadAcceptedKeyLine(keyFile, key.line, refusal)) {
        std::cerr << gProgramName << ": " << refusal << std::endl;
        reason = "key file '" + keyFile + "' holds no key the writer accepts";
        return false;
    }
    // Crypto++ reports an unusable key by throwing; key.line is already filled by then.
    try {
        key.modulusBytes = LoadPublicKey(key.line.hex).FixedCiphertextLength();
    } catch (const CryptoPP::Exception& e) {
        reason = "key file '" + keyFile + "': the writer cannot use its key: " + e.what();
        return false;
    }
    return true;
}
