#include "keygen/keygen_options.h"

#include <cctype>

#include "common/build_config.h"
#include "crypt/key_limits.h"
#include "keygen/public_key_line.h"
#include "keyline/key_line.h"

namespace {

const char kPassphraseFile[] = "--passphrase-file";
// Digits beyond this are not read as a size at all.
const unsigned int kLargestNumberRead = 1'000'000;

bool IsOption(const std::string& argument) {
    return !argument.empty() && argument[0] == '-';
}

// Digits only, no sign or space.
bool ParseNumber(const std::string& text, unsigned int& number) {
    if (text.empty()) return false;
    unsigned int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned int>(c - '0');
        if (value > kLargestNumberRead) return false;
    }
    number = value;
    return true;
}

std::string MissingValue(char letter) {
    if (letter == 'b') return "option '-b' needs the number of bits";
    if (letter == 'y') return "option '-y' needs a key file";
    return "option '-i' needs a key ID";
}

std::string BadSize(const std::string& text) {
    return "the key size must be a number of bits from " + std::to_string(kMinimumBits) + " to " +
           std::to_string(LargestFittingBits(std::nullopt)) + ", not '" + text + "'";
}

// The key text must fit in the first line of a key file as the writer reads it.
std::optional<std::string> DoesNotFit(unsigned int bits, const std::optional<std::string>& keyId) {
    const size_t length = PublicKeyLineLength(bits, keyId);
    if (length <= kLongestKeyLine) return std::nullopt;
    return KeyLineTooLong(bits, length, keyId);
}

// The options as given, before they are checked against each other.
struct Given {
    std::optional<std::string> bits;
    std::optional<std::string> keyId;
    std::optional<std::string> shown;
    std::optional<std::string> passphraseFile;
    bool protect = false;
};

// Reads the long option at `next`; false when it is none of ours.
bool ScanLongOption(const std::vector<std::string>& arguments, size_t& next, Given& given,
                    std::optional<KeygenAction>& atOnce, std::optional<OptionError>& error) {
    const std::string& argument = arguments[next];
    if (argument == "--help" || argument == "--version") {
        atOnce = argument == "--help" ? KeygenAction::kHelp : KeygenAction::kVersion;
        return true;
    }
    if (argument.rfind(kPassphraseFile, 0) != 0) return false;
    const std::string rest = argument.substr(sizeof kPassphraseFile - 1);
    if (!rest.empty() && rest[0] != '=') return false;
    if (!rest.empty()) {
        given.passphraseFile = rest.substr(1);
        next += 1;
    } else if (next + 1 < arguments.size() && !IsOption(arguments[next + 1])) {
        given.passphraseFile = arguments[next + 1];
        next += 2;
    } else {
        error = OptionError{"option '--passphrase-file' needs a file name", true};
    }
    return true;
}

std::optional<OptionError> ScanOption(const std::vector<std::string>& arguments, size_t& next, Given& given) {
    const std::string& argument = arguments[next];
    const char letter = argument.size() > 1 ? argument[1] : '\0';
    if (argument == "-p") {
        given.protect = true;
        next += 1;
        return std::nullopt;
    }
    if (letter != 'b' && letter != 'i' && letter != 'y')
        return OptionError{"unsupported option '" + argument + "'", true};
    std::string value;
    if (argument.size() > 2) {
        value = argument.substr(2);
        next += 1;
    } else if (next + 1 < arguments.size() && !IsOption(arguments[next + 1])) {
        value = arguments[next + 1];
        next += 2;
    } else {
        return OptionError{MissingValue(letter), true};
    }
    (letter == 'b' ? given.bits : letter == 'i' ? given.keyId : given.shown) = value;
    return std::nullopt;
}

std::optional<OptionError> CheckShowing(const Given& given, size_t fileNames) {
    if (given.bits) return OptionError{"option '-b' does not go with '-y'", true};
    if (given.protect) return OptionError{"option '-p' does not go with '-y'", true};
    if (fileNames > 0) return OptionError{"unexpected argument after '-y KEY_FILE'", true};
    return std::nullopt;
}

std::optional<OptionError> CheckSize(const Given& given, unsigned int& bits) {
    if (given.bits && (!ParseNumber(*given.bits, bits) || bits < kMinimumBits || bits > kLargestModulusBits))
        return OptionError{BadSize(*given.bits), false};
    if (const auto line = DoesNotFit(bits, given.keyId)) return OptionError{*line, false};
    return std::nullopt;
}

}  // namespace

std::string KeyLineTooLong(unsigned int bits, size_t length, const std::optional<std::string>& keyId) {
    std::string line = "a " + std::to_string(bits) + "-bit key makes a key line of " +
                       std::to_string(length) + " characters, more than the " +
                       std::to_string(kLongestKeyLine) + " that scrivlet reads of a key file's first line; ";
    const unsigned int largest = LargestFittingBits(keyId);
    if (largest >= kMinimumBits) {
        return line + "the largest size that fits" + (keyId ? " with this key ID" : "") + " is " +
               std::to_string(largest) + " bits";
    }
    const size_t room = kLongestKeyLine - PublicKeyLineLength(kMinimumBits, std::string());
    return line + "with a " + std::to_string(kMinimumBits) + "-bit key the key ID can have at most " +
           std::to_string(room) + " characters";
}

unsigned int LargestFittingBits(const std::optional<std::string>& keyId) {
    unsigned int bits = kLargestModulusBits;
    while (bits > 0 && PublicKeyLineLength(bits, keyId) > kLongestKeyLine) --bits;
    return bits;
}

std::variant<KeygenOptions, OptionError> ScanKeygenOptions(const std::vector<std::string>& arguments) {
    Given given;
    size_t next = 0;
    while (next < arguments.size() && IsOption(arguments[next])) {
        std::optional<KeygenAction> atOnce;
        std::optional<OptionError> error;
        if (!ScanLongOption(arguments, next, given, atOnce, error))
            error = ScanOption(arguments, next, given);
        if (atOnce) {
            KeygenOptions options;
            options.action = *atOnce;
            return options;
        }
        if (error) return *error;
    }
    const size_t fileNames = arguments.size() - next;
    if (!given.shown && fileNames == 0) return OptionError{"no private key file named", true};
    if (!given.shown && fileNames > 1)
        return OptionError{"unexpected argument '" + arguments[next + 1] + "'", true};
    if (given.shown) {
        if (const auto error = CheckShowing(given, fileNames)) return *error;
    }

    KeygenOptions options;
    if (!given.shown) {
        if (const auto error = CheckSize(given, options.bits)) return *error;
    }
    if (given.keyId && !IsUsableKeyId(*given.keyId))
        return OptionError{"the key ID must not hold ':' or a control character", false};
    options.keyId = given.keyId;
    options.passphraseFile = given.passphraseFile.value_or("");
    if (given.shown) {
        options.action = KeygenAction::kShow;
        options.keyFileShown = *given.shown;
    } else {
        options.protect = given.protect || given.passphraseFile.has_value();
        options.privateKeyFile = arguments[next];
    }
    return options;
}

std::string KeygenUsage(const std::string& programName) {
    return "Usage: " + programName + " [-b BITS] [-i ID] [-p] PRIVATE_KEY_FILE\n" + "   or: " + programName +
           " -y KEY_FILE [-i ID]\n" + "\t-b\tBITS is the size of the RSA key, 2048 to " +
           std::to_string(LargestFittingBits(std::nullopt)) +
           " bits (default 3072)\n"
           "\t-i\tID is the key ID that the key line carries (Key:ID:...)\n"
           "\t-p\tprotect the private key with a passphrase, asked twice on the terminal\n"
           "\t-y\tprint the key line of KEY_FILE, a private or public key (PEM or DER)\n"
           "\t--passphrase-file FILE\n"
           "\t\tthe passphrase is the first line of FILE (implies -p when making a key)\n"
           "\t--help, --version\n"
           "\t\tshow this text or the version on standard output\n"
           "\n"
           "\tThe private key is written to PRIVATE_KEY_FILE, a new file readable by\n"
           "\tyou alone; the key line for the key file goes to standard output.\n"
           "Version: " SCRIVLET_VERSION "\n";
}
