// The command line: "[-b BITS] [-i ID] PRIVATE_KEY_FILE". Options come first,
// each as "-bBITS" or "-b BITS"; the last of a kind wins. Exactly one file
// name follows.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "crypt/key_limits.h"

const unsigned int kDefaultBits = 3072;
const unsigned int kMinimumBits = 2048;
// Keys the writer takes: no larger.
const unsigned int kMaximumBits = kLargestModulusBits;

struct KeygenOptions {
    unsigned int bits = kDefaultBits;
    std::optional<std::string> keyId;
    std::string privateKeyFile;
};

// What is wrong with the command line, as the line to show without the
// program-name prefix, and whether the usage text follows it.
struct OptionError {
    std::string line;
    bool showUsage;
};

// Scans the arguments after the program name.
std::variant<KeygenOptions, OptionError> ScanKeygenOptions(const std::vector<std::string>& arguments);

// The usage text, every line ending in a line feed.
std::string KeygenUsage(const std::string& programName);
