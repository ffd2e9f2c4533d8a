#include "crypt/key_text.h"

#include <cstring>
#include <iostream>

#include "common/globals.h"

namespace {

const char kPrefix[] = "Key:";
const size_t kPrefixLength = 4;
const size_t kMinimumHexLength = 10;
const size_t kCheckedHexDigits = 5;
const char kHexDigits[] = "0123456789ABCDEFabcdef";

void Report(const STLString& text) {
    std::cerr << gProgramName << ": " << text << std::endl;
}

bool LooksLikeKeyHex(const STLString& hex) {
    if (hex.size() < kMinimumHexLength) return false;
    for (size_t i = 0; i < kCheckedHexDigits; ++i) {
        if (hex[i] == '\0' || std::strchr(kHexDigits, hex[i]) == nullptr) return false;
    }
    return true;
}

}  // namespace

bool ParseKeyText(STLString& keyText, const STLString& description) {
    if (keyText.compare(0, kPrefixLength, kPrefix) == 0) {
        keyText.erase(0, kPrefixLength);
        const size_t colon = keyText.find(':');
        // The key ID is copied onto the message's "ID:" line: a line end in
        // it would add lines that a reader takes for sections.
        if (colon == STLString::npos || keyText.find_first_of("\r\n") < colon) {
            Report("key format is invalid in " + description);
            return false;
        }
        gKeyId = keyText.substr(0, colon);
        gKeyHex = keyText.substr(colon + 1);
        if (gKeyHex.empty()) {
            Report("key missing in " + description);
            return false;
        }
    } else {
        gKeyHex = keyText;
        gKeyId.clear();
    }
    if (!LooksLikeKeyHex(gKeyHex)) {
        Report(description + " does not seem to contain a public key");
        return false;
    }
    return true;
}
