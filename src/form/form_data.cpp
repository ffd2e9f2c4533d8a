/*
 * Splits a form body at its separators and decodes each value afterwards, so an encoded '&' or '='
 * inside a value cannot split it. ParseFormData walks the body once and hands each value to
 * URLDecode, which rewrites it in place.
 */
#include "form/form_data.h"

#include <cstdlib>

namespace {

char DecodePercentPair(char high, char low) {
    const char pair[] = {high, low, '\0'};
    // strtol stops at the first character that is no digit, so "4G" gives 4 and "zz" gives 0.
    return static_cast<char>(static_cast<unsigned char>(std::strtol(pair, nullptr, 16) & 0xff));
}

}  // namespace

void ParseFormData(const STLString& body, FieldMap& fields) {
    size_t pos = 0;
    const size_t end = body.size();
    while (pos < end) {
        const size_t nameEnd = body.find_first_of("=&", pos);
        STLString name = body.substr(pos, nameEnd - pos);
        STLString value;
        pos = nameEnd == STLString::npos ? end : nameEnd;
        if (pos < end && body[pos] == '=') {
            // Only '&' ends a value, so "a=b=c" stores "b=c" under "a".
            const size_t valueEnd = std::min(body.find('&', pos + 1), end);
            value = body.substr(pos + 1, valueEnd - pos - 1);
            URLDecode(value, -1);
            pos = valueEnd;
        }
        if (pos < end) ++pos;  // the '&' that ended the field
        // A field without '=' is stored with an empty value, and "&&" stores one under the empty
        // name.
        fields[name] = std::move(value);
    }
}

void URLDecode(STLString& value, long count) {
    // A count above the string's size would read past its end.
    long remaining = count < 0 ? static_cast<long>(value.size()) : count;
    size_t read = 0;
    size_t write = 0;
    while (--remaining >= 0) {
        const char c = value[read];
        // `remaining` already excludes the current character, so two must follow the '%'; "%41"
        // becomes "A", while a final "%4" stays as sent.
        if (c == '%' && remaining > 1) {
            value[write++] = DecodePercentPair(value[read + 1], value[read + 2]);
            read += 3;
            remaining -= 2;
        } else {
            value[write++] = c == '+' ? ' ' : c;
            ++read;
        }
    }
    // `write` never passes `read`, which makes decoding in place possible; what lies behind it is
    // leftover text.
    value.erase(write);
}
