#include "open/key_file_given.h"

#include <sys/stat.h>

#include <string>

#include "keyline/key_file_line.h"
#include "keyline/key_line.h"

bool HoldsKeyFileLine(const STLString& fileName) {
    // A pipe (a key handed over as "<(command)") can be read only once, and
    // that read belongs to the private key reader.
    struct stat status;
    if (stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::string line;
    return ReadKeyFileLine(fileName, line) &&
           ParseKeyLine(line, KeyHexReading::kEveryDigit).fault == KeyLineFault::kNone;
}
