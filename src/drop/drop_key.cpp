/*
 * Reads the key file into the writer's globals, then loads the key from them to learn its block
 * length; the ID is copied only after both steps succeed.
 */
#include "drop/drop_key.h"

#include <cryptopp/cryptlib.h>

#include "common/globals.h"
#include "crypt/key_file.h"
#include "crypt/public_key.h"

bool LoadDropKey(const std::string& keyFile, DropKey& key, std::string& reason) {
    if (!ReadKeyFile(keyFile)) {
        reason = "key file '" + keyFile + "' holds no key the writer accepts";
        return false;
    }
    try {
        key.modulusBytes = LoadPublicKey().FixedCiphertextLength();
    } catch (const CryptoPP::Exception& e) {
        reason = "key file '" + keyFile + "': the writer cannot use its key: " + e.what();
        return false;
    }
    key.id = gKeyId;
    return true;
}
