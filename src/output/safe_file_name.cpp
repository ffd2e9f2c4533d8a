/*
 * Makes one bare file name from whatever bytes came in. Characters are decoded and replaced first,
 * then the ends trimmed, a device name prefixed and the length cut, each step working on the
 * result of the one before. Numbering a name uses the same rule as the cut for where the extension
 * starts.
 */
#include "output/safe_file_name.h"

#include <cctype>
#include <cstring>

namespace {

const size_t kLongestKeptExtension = 16;

// The length of the valid UTF-8 character at `at`, or 0 (overlong forms,
// surrogates and values past U+10FFFF are not valid).
size_t CharacterAt(std::string_view text, size_t at, unsigned& value) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned smallest = 0;
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    // 0xc0 and 0xc1 could begin only overlong forms, and leads above 0xf4 only values past
    // U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3f);
    }
    // E0 80 AF, for one, decodes to 0x2f, below the 0x800 a three-byte form needs, and is refused.
    if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    return length;
}

// strchr takes its argument as a char, so without the bound of 0x80 the letter U+012F would match
// "/".
bool IsReplaced(unsigned value) {
    return value < 0x20 || value == 0x7f || (value >= 0x80 && value <= 0x9f) ||
           (value < 0x80 && std::strchr("/\\:*?\"<>|", static_cast<int>(value)) != nullptr);
}

std::string Cleaned(std::string_view name) {
    std::string cleaned;
    for (size_t at = 0; at < name.size();) {
        unsigned value = 0;
        const size_t length = CharacterAt(name, at, value);
        if (length == 0 || IsReplaced(value)) {
            cleaned += '_';
            // Steps over one byte of a broken sequence, so that a valid character right after it
            // is kept.
            at += length == 0 ? 1 : length;
        } else {
            cleaned.append(name.substr(at, length));
            at += length;
        }
    }
    return cleaned;
}

void TrimEnds(std::string& name) {
    const size_t first = name.find_first_not_of(".- ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    const size_t last = name.find_last_not_of(". ");
    name.erase(last == std::string::npos ? 0 : last + 1);
}

// "CON", "PRN", "AUX", "NUL", "COM1" to "COM9", "LPT1" to "LPT9", with or
// without an extension, in any case.
bool IsReservedName(const std::string& name) {
    // Cut at the first dot, so "nul.tar.gz" is compared as "NUL".
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// The start of the character that holds byte `at`, so that a cut there
// leaves valid UTF-8.
size_t CharacterStart(const std::string& text, size_t at) {
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) --at;
    return at;
}

size_t ExtensionStart(const std::string& name) {
    const size_t dot = name.rfind('.');
    // The 16 bytes include the dot. Without an extension the name's own size is returned, which
    // makes the ending empty.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kLongestKeptExtension) return name.size();
    return dot;
}

std::string Shortened(const std::string& name) {
    if (name.size() <= kLongestSafeName) return name;
    const size_t extension = ExtensionStart(name);
    const std::string ending = name.substr(extension);
    // A 300-byte name ending in ".pdf" keeps up to 196 bytes before the ending.
    return name.substr(0, CharacterStart(name, kLongestSafeName - ending.size())) + ending;
}

}  // namespace

std::string SafeFileName(std::string_view name, size_t number) {
    std::string safe = Cleaned(name);
    TrimEnds(safe);
    if (safe.empty()) return "file-" + std::to_string(number);
    // Checked after trimming, which can bare such a name (".con"), and before the cut, so that the
    // added "_" counts toward the limit.
    if (IsReservedName(safe)) safe = "_" + safe;
    return Shortened(safe);
}

std::string NumberedFileName(const std::string& name, unsigned long count) {
    const size_t extension = ExtensionStart(name);
    return name.substr(0, extension) + "-" + std::to_string(count) + name.substr(extension);
}
