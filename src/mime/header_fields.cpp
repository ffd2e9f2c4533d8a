/*
 * Splits a header into fields and takes the fields' values apart. ReadHeaderFields walks the lines
 * with LineAt and stores names and values as copies, so they stay valid when the buffer is later
 * decoded in place. FieldValue then picks a value, from which MediaTypeOf takes what stands before
 * the first ";" and ParameterOf what stands after it. LineAt and Trimmed return views into their
 * input, which must outlive them.
 */
#include "mime/header_fields.h"

#include <cctype>
#include <cstring>

#include "mime/transfer_encoding.h"

namespace {

// "Name:" with a name of printable characters other than ":" (RFC 5322).
bool IsHeaderField(std::string_view line, std::string_view& name) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    // A space before the colon fails here, as does any byte outside ASCII, whether char is signed
    // or not.
    for (size_t i = 0; i < colon; ++i)
        if (line[i] <= ' ' || line[i] > '~') return false;
    name = line.substr(0, colon);
    return true;
}

// The bytes of RFC 2231's "charset'language'value": the value with its
// "%XX" spelt out. The charset is not looked at: names are shown and saved
// as UTF-8, whatever bytes they are made of.
std::string ExtendedValue(std::string_view value) {
    // In "UTF-8''a%20b" the quotes are at 5 and 6, which leaves "a%20b" and gives "a b". With
    // fewer than two quotes the value is decoded whole.
    const size_t first = value.find('\'');
    const size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second != std::string_view::npos) value.remove_prefix(second + 1);
    std::string bytes;
    for (size_t i = 0; i < value.size(); ++i) {
        // A percent sign without two hexadecimal digits after it stays as it is, so "100%" is
        // unchanged.
        if (value[i] == '%' && i + 2 < value.size() && HexDigitValue(value[i + 1]) >= 0 &&
            HexDigitValue(value[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(value[i + 1]) * 16 + HexDigitValue(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// The parameter that begins at `at` (after its ";"): its name, and its value
// with a quoted string's quotes and backslashes taken off; `at` is moved
// past it.
void NextParameter(std::string_view value, size_t& at, std::string_view& name, std::string& text) {
    const size_t equals = value.find_first_of("=;", at);
    name = Trimmed(value.substr(at, equals == std::string_view::npos ? std::string_view::npos : equals - at));
    text.clear();
    // A parameter without "=" has an empty value. `at` is left on the ";" or at npos, which is
    // what ParameterOf's loop goes on or ends by.
    if (equals == std::string_view::npos || value[equals] == ';') {
        at = equals;
        return;
    }
    size_t i = equals + 1;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i < value.size() && value[i] == '"') {
        // Quoted text may hold ";", and a backslash gives the next character literally, a quote
        // included. A missing end quote lets the value run to the end.
        for (++i; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            text += value[i];
        }
        at = value.find(';', i);
        return;
    }
    const size_t stop = value.find(';', i);
    text = std::string(
        Trimmed(value.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i)));
    at = stop;
}

}  // namespace

// `start` may equal `size`, which gives an empty line. For "ab\r\ncd" from 0 the line is "ab" and
// `next` is 4.
std::string_view LineAt(const char* data, size_t size, size_t start, size_t& next) {
    const void* found = std::memchr(data + start, '\n', size - start);
    const size_t end = found == nullptr ? size : static_cast<size_t>(static_cast<const char*>(found) - data);
    next = found == nullptr ? size : end + 1;
    std::string_view line(data + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trimmed(std::string_view value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
    return value;
}

HeaderRead ReadHeaderFields(const char* data, size_t end, size_t start, size_t longest,
                            std::vector<HeaderField>& fields, size_t& bodyStart) {
    // Must be empty at the start: whether a line can be a continuation is judged by there being a
    // field before it.
    fields.clear();
    // Lines are looked for no further than the bound, so that a header of
    // one endless line costs no more than one within it.
    const size_t stop = end - start > longest ? start + longest : end;
    size_t next = start;
    for (size_t at = start; at < stop; at = next) {
        std::string_view line = LineAt(data, stop, at, next);
        // The bound cut this line short. A header whose empty line ends exactly at the bound is
        // still read.
        if (next == stop && stop < end && data[stop - 1] != '\n') return HeaderRead::kTooLong;
        std::string_view name;
        if (line.empty()) {
            bodyStart = next;
            return HeaderRead::kRead;
        }
        // The line's leading white space is kept in the joined value. A continuation with no field
        // before it falls through to IsHeaderField, which refuses its space or tab.
        if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
            fields.back().value += line;
        } else if (IsHeaderField(line, name)) {
            fields.push_back({std::string(name), std::string(line.substr(name.size() + 1))});
        } else {
            return HeaderRead::kNoHeader;
        }
    }
    // Whole lines filled the bound without an empty one among them.
    if (stop < end) return HeaderRead::kTooLong;
    // The text ended first: the header is all there is, and the body is empty. With no field at
    // all, as for an empty range, there is no header.
    bodyStart = end;
    return fields.empty() ? HeaderRead::kNoHeader : HeaderRead::kRead;
}

std::optional<std::string> FieldValue(const std::vector<HeaderField>& fields, std::string_view name) {
    std::optional<std::string> value;
    // Runs on after a match, so that the last field of the name wins.
    for (const HeaderField& field : fields)
        if (SameLetters(field.name, name)) value = field.value;
    return value;
}

std::string MediaTypeOf(std::string_view value) {
    // Without a ";" find gives npos, and the whole value is taken.
    std::string type(Trimmed(value.substr(0, value.find(';'))));
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

std::optional<std::string> ParameterOf(std::string_view value, std::string_view name) {
    size_t at = value.find(';');
    std::string_view found;
    std::string text;
    while (at != std::string_view::npos) {
        // After a final ";" this equals the value's size, from which substr still gives an empty
        // parameter.
        ++at;
        NextParameter(value, at, found, text);
        // The first match wins. The star is part of the compared name, so "filename" does not
        // match "filename*".
        if (SameLetters(found, name)) return name.back() == '*' ? ExtendedValue(text) : text;
    }
    return std::nullopt;
}
