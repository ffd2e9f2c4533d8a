/*
 * Turns a failure to open a key file, to find a key in it or to parse its line into a text for the
 * caller to print, with the file name or description set in as given.
 */
#include "keyline/key_line_refusals.h"

std::string KeyFileDescription(const std::string& fileName) {
    return "file '" + fileName + "'";
}

std::string UnopenedKeyFileText(const std::string& fileName, const char* reason) {
    return "cannot open key file '" + fileName + "': " + reason;
}

std::string EmptyKeyFileText(const std::string& fileName) {
    return "no key found in " + KeyFileDescription(fileName);
}

std::string KeyLineFaultText(KeyLineFault fault, const std::string& description) {
    switch (fault) {
        case KeyLineFault::kNone:
            break;
        case KeyLineFault::kInvalidFormat:
            return "key format is invalid in " + description;
        case KeyLineFault::kMissingHex:
            return "key missing in " + description;
        case KeyLineFault::kNotKeyHex:
            return description + " does not seem to contain a public key";
    }
    // Reached for kNone and for a value that is no enumerator.
    return "";
}
