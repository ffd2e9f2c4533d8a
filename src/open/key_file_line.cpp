#include "open/key_file_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

namespace {

// What the writer reads of a key file's first line.
const std::streamsize kLineBufferSize = 2048;
const size_t kShortestKeyHex = 10;

bool IsKeyHex(const std::string& text) {
    return text.size() >= kShortestKeyHex && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace

bool HoldsKeyFileLine(const STLString& fileName) {
    // A pipe (a key handed over as "<(command)") can be read only once, and
    // that read belongs to the private key reader.
    struct stat status;
    if (stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;
    std::string line(static_cast<size_t>(kLineBufferSize), '\0');
    file.getline(&line[0], kLineBufferSize);
    line.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '\0'))
        line.pop_back();
    if (line.rfind("Key:", 0) == 0) {
        const size_t colon = line.rfind(':');
        return colon != std::string::npos && IsKeyHex(line.substr(colon + 1));
    }
    return IsKeyHex(line);
}
