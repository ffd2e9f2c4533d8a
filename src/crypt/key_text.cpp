/*
 * Has the key line parser split the text, stores the parts in the program's globals and reports a
 * fault as one line.
 */
#include "crypt/key_text.h"

#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "keyline/key_line.h"
#include "keyline/key_line_refusals.h"

bool ParseKeyText(STLString& keyText, const STLString& description) {
    const ParsedKeyLine parsed = ParseKeyLine(keyText, KeyHexReading::kFirstSight);
    // Comes after the parse, which needs the prefix still in place.
    if (parsed.line.hasId) keyText.erase(0, std::strlen(kKeyLinePrefix));
    if (parsed.fault != KeyLineFault::kInvalidFormat) {
        gKeyId = parsed.line.id;
        gKeyHex = parsed.line.hex;
    }
    if (parsed.fault == KeyLineFault::kNone) return true;
    std::cerr << gProgramName << ": " << KeyLineFaultText(parsed.fault, description) << std::endl;
    return false;
}
