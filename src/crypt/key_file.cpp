#include "crypt/key_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "common/globals.h"
#include "crypt/key_text.h"

namespace {

const std::streamsize kLineBufferSize = 2048;

}  // namespace

bool ReadKeyFile(const STLString& fileName) {
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        const char* reason = std::strerror(errno);
        std::cerr << gProgramName << ": cannot open key file '" << fileName << "': " << reason << std::endl;
        return false;
    }
    char line[kLineBufferSize] = {};
    file.getline(line, kLineBufferSize);
    if (line[0] == '\0') {
        std::cerr << gProgramName << ": no key found in file '" << fileName << "'" << std::endl;
        return false;
    }
    STLString keyText(line);
    return ParseKeyText(keyText, "file '" + fileName + "'");
}
