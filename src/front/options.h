// The leading options: "-kKEYFILE" or "-k KEYFILE", the last one winning.
// Scanning stops at the first argument that does not begin with "-"; that
// one and all after it are positional, whatever they look like. With "-k"
// there may be two of them at most.
#pragma once

#include <vector>

#include "common/stl_string.h"

struct CommandLine {
    bool keyOptionSeen = false;
    STLString keyFile;
    std::vector<STLString> positional;
};

// Scans argv[1..]; an unsupported option, a "-k" without a name or more than
// two file names after "-k" ends the process through Usage.
CommandLine ScanOptions(int argc, char** argv);

// Writes the usage text to standard error and exits with status 1.
[[noreturn]] void Usage();
