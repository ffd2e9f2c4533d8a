/*
 * Reads a key text from a file and passes it to ParseKeyText, whose result it returns; a failed
 * read is reported on standard error and ends there.
 */
#include "crypt/key_file.h"

#include <iostream>
#include <utility>

#include "common/globals.h"
#include "crypt/key_text.h"
#include "keyline/key_file_line.h"
#include "keyline/key_line_refusals.h"

bool ReadKeyFile(const STLString& fileName) {
    std::string text;
    std::string refusal;
    if (!ReadKeyFileText(fileName, text, refusal)) {
        std::cerr << gProgramName << ": " << refusal << std::endl;
        return false;
    }
    STLString keyText(std::move(text));
    return ParseKeyText(keyText, KeyFileDescription(fileName));
}
