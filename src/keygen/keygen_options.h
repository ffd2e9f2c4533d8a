// The command line. Making a key: "[-b BITS] [-i ID] [-p]
// [--passphrase-file FILE] PRIVATE_KEY_FILE". Showing a key's line:
// "-y KEY_FILE [-i ID] [--passphrase-file FILE]". Or "--help", "--version".
// Options come first, each as "-bBITS" or "-b BITS" ("--passphrase-file=FILE"
// or "--passphrase-file FILE"); the last of a kind wins.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

const unsigned int kDefaultBits = 3072;
const unsigned int kMinimumBits = 2048;

enum class KeygenAction { kMake, kShow, kHelp, kVersion };

struct KeygenOptions {
    KeygenAction action = KeygenAction::kMake;
    unsigned int bits = kDefaultBits;
    std::optional<std::string> keyId;
    std::string privateKeyFile;  // kMake: the new key
    std::string keyFileShown;    // kShow
    // kMake: protect the key with a passphrase; implied by a passphrase file.
    bool protect = false;
    std::string passphraseFile;  // empty: the terminal
};

// What is wrong with the command line, as the line to show without the
// program-name prefix, and whether the usage text follows it.
struct OptionError {
    std::string line;
    bool showUsage;
};

// Scans the arguments after the program name.
std::variant<KeygenOptions, OptionError> ScanKeygenOptions(const std::vector<std::string>& arguments);

// The largest key size whose key text, with `keyId`, fits in what the
// writer reads of a key file's first line.
unsigned int LargestFittingBits(const std::optional<std::string>& keyId);

// Why a key of `bits` bits, whose key line with `keyId` is `length`
// characters, is refused: the line is longer than the writer reads of a key
// file; and the largest size that fits.
std::string KeyLineTooLong(unsigned int bits, size_t length, const std::optional<std::string>& keyId);

// The usage text, every line ending in a line feed.
std::string KeygenUsage(const std::string& programName);
