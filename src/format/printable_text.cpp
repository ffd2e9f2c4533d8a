#include "format/printable_text.h"

#include <cstddef>
#include <cstdint>

namespace {

void AppendEscaped(uint8_t byte, std::string& out) {
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// What a shown string keeps: a report's line keeps nothing that moves the
// cursor or turns the text; a message's text keeps its own line breaks and
// tabs, and the direction marks that writing in a right-to-left script
// needs.
enum class Kept { kNone, kTextLayout };

// The length of the valid UTF-8 sequence at `at` holding a printable
// character, or 0. Overlong forms, surrogates and values past U+10FFFF are
// not valid.
size_t PrintableSequenceLength(std::string_view text, size_t at, Kept kept) {
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(byte(at + i))) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (value <= 0x9F) return 0;  // a C1 control
    if (kept == Kept::kNone && IsDirectionControl(value)) return 0;
    return length;
}

// A line feed, a tab, or the CR of a CR LF.
bool IsLayout(std::string_view text, size_t at) {
    return text[at] == '\n' || text[at] == '\t' ||
           (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
}

std::string Shown(std::string_view text, Kept kept) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if ((byte >= 0x20 && byte < 0x7F) || (kept == Kept::kTextLayout && IsLayout(text, at))) {
            out += text[at++];
            continue;
        }
        const size_t length = byte < 0x80 ? 0 : PrintableSequenceLength(text, at, kept);
        if (length == 0) {
            AppendEscaped(byte, out);
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    return Shown(text, Kept::kNone);
}

std::string VisibleText(std::string_view text) {
    return Shown(text, Kept::kTextLayout);
}

bool IsDirectionControl(uint32_t value) {
    return value == 0x061C || value == 0x200E || value == 0x200F || (value >= 0x202A && value <= 0x202E) ||
           (value >= 0x2066 && value <= 0x2069);
}
