#include "keygen/keygen_options.h"

#include <cctype>

#include "keygen/key_text.h"

namespace {

bool IsOption(const std::string& argument) {
    return !argument.empty() && argument[0] == '-';
}

// Digits only, no sign or space; stops counting once past the maximum.
bool ParseBits(const std::string& text, unsigned int& bits) {
    if (text.empty()) return false;
    unsigned int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned int>(c - '0');
        if (value > kMaximumBits) return false;
    }
    bits = value;
    return bits >= kMinimumBits;
}

std::string MissingValue(char letter) {
    return letter == 'b' ? "option '-b' needs the number of bits" : "option '-i' needs a key ID";
}

}  // namespace

std::variant<KeygenOptions, OptionError> ScanKeygenOptions(const std::vector<std::string>& arguments) {
    std::optional<std::string> bitsText;
    std::optional<std::string> keyId;
    size_t next = 0;
    while (next < arguments.size() && IsOption(arguments[next])) {
        const std::string& argument = arguments[next];
        const char letter = argument.size() > 1 ? argument[1] : '\0';
        if (letter != 'b' && letter != 'i') return OptionError{"unsupported option '" + argument + "'", true};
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
        (letter == 'b' ? bitsText : keyId) = value;
    }
    if (next == arguments.size()) return OptionError{"no private key file named", true};
    if (next + 1 < arguments.size())
        return OptionError{"unexpected argument '" + arguments[next + 1] + "'", true};

    KeygenOptions options;
    if (bitsText && !ParseBits(*bitsText, options.bits)) {
        return OptionError{"the key size must be a number of bits from " + std::to_string(kMinimumBits) +
                               " to " + std::to_string(kMaximumBits) + ", not '" + *bitsText + "'",
                           false};
    }
    if (keyId && !IsUsableKeyId(*keyId)) {
        return OptionError{"the key ID must not hold ':', a carriage return or a line feed", false};
    }
    options.keyId = keyId;
    options.privateKeyFile = arguments[next];
    return options;
}

std::string KeygenUsage(const std::string& programName) {
    return "Usage: " + programName + " [-b BITS] [-i ID] PRIVATE_KEY_FILE\n" +
           "\t-b\tBITS is the size of the RSA key, 2048 to 16384 bits (default 3072)\n"
           "\t-i\tID is the key ID that the key text carries (Key:ID:...)\n"
           "\n"
           "\tThe private key is written to PRIVATE_KEY_FILE, a new file readable by\n"
           "\tyou alone; the key text for the key file goes to standard output.\n"
           "Version: " SCRIVLET_VERSION "\n";
}
