// The leading options: "-kPRIVATE_KEY_FILE" or "-k PRIVATE_KEY_FILE", the
// last one winning, "-i", and "--passphrase-file FILE" (or "=FILE").
// Scanning stops at the first argument that does not begin with "-"; that
// one and all after it are positional, two at most. "--help" and
// "--version" answer on standard output with status 0.
#pragma once

#include <string>
#include <vector>

#include "common/stl_string.h"

struct OpenCommandLine {
    STLString keyFile;
    // Show the key ID and the time the message was written, not its text.
    bool showDetails = false;
    // The first line of this file is the passphrase; empty: the terminal.
    std::string passphraseFile;
    std::vector<STLString> positional;
};

// Scans argv[1..]; an unsupported option, a "-k" without a name, no "-k"
// at all or more than two file names ends the process through OpenUsage.
OpenCommandLine ScanOpenOptions(int argc, char** argv);

// Writes the usage text to standard error and exits with status 1.
[[noreturn]] void OpenUsage();
