#include "keyline/key_line.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string_view kHexDigits = "0123456789ABCDEFabcdef";

bool IsHexDigit(char c) {
    return kHexDigits.find(c) != std::string_view::npos;
}

// A line end that an editor or a padded file leaves: no part of the key.
std::string_view WithoutCrOrNulEnd(std::string_view hex) {
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == '\0')) hex.remove_suffix(1);
    return hex;
}

bool PassesTest(std::string_view hex, KeyHexReading reading) {
    if (hex.size() < kShortestKeyHex) return false;
    const size_t checked = reading == KeyHexReading::kFirstSight ? kCheckedHexDigits : hex.size();
    return std::all_of(hex.begin(), hex.begin() + checked, IsHexDigit);
}

// The ':' that ends the key ID in `rest`, the text after the prefix; npos
// when the reading finds none. Read digit by digit, a line with no ':' of
// its own after the prefix has an empty ID, ended by the prefix's ':'.
size_t IdEnd(std::string_view rest, KeyHexReading reading) {
    if (reading == KeyHexReading::kEveryDigit) return rest.rfind(':');
    const size_t colon = rest.find(':');
    return rest.find_first_of("\r\n") < colon ? std::string_view::npos : colon;
}

}  // namespace

ParsedKeyLine ParseKeyLine(std::string_view text, KeyHexReading reading) {
    ParsedKeyLine parsed;
    KeyLine& line = parsed.line;
    std::string_view hex = text;
    const size_t prefixLength = std::strlen(kKeyLinePrefix);
    if (text.substr(0, prefixLength) == kKeyLinePrefix) {
        line.hasId = true;
        const std::string_view rest = text.substr(prefixLength);
        const size_t idEnd = IdEnd(rest, reading);
        if (idEnd != std::string_view::npos) {
            line.id = rest.substr(0, idEnd);
            hex = rest.substr(idEnd + 1);
        } else if (reading == KeyHexReading::kFirstSight) {
            parsed.fault = KeyLineFault::kInvalidFormat;
            return parsed;
        } else {
            hex = rest;
        }
    }
    if (reading == KeyHexReading::kEveryDigit) hex = WithoutCrOrNulEnd(hex);
    line.hex = hex;
    if (line.hasId && hex.empty()) {
        parsed.fault = KeyLineFault::kMissingHex;
    } else if (!PassesTest(hex, reading)) {
        parsed.fault = KeyLineFault::kNotKeyHex;
    }
    return parsed;
}

std::string FormatKeyLine(const KeyLine& line) {
    if (!line.hasId) return line.hex;
    return kKeyLinePrefix + line.id + ":" + line.hex;
}

bool IsUsableKeyId(std::string_view id) {
    return std::none_of(id.begin(), id.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == ':' || byte < 0x20 || byte == 0x7f;
    });
}
