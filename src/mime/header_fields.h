// The header of a mail or of one part of a MIME document (RFC 5322, RFC
// 2045): "Name: value" lines up to an empty line, a line that begins with a
// space or a tab continuing the one before. Line ends may be LF or CR LF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The line at `start` without its line end; `next` is set to the start of
// the line after it (`size` after the last).
std::string_view LineAt(const char* data, size_t size, size_t start, size_t& next);

// Equal but for the case of ASCII letters.
bool SameLetters(std::string_view a, std::string_view b);

// Without the white space at either end.
std::string_view Trimmed(std::string_view value);

struct HeaderField {
    std::string name;
    std::string value;  // continued lines joined, as they stand after the colon
};

enum class HeaderRead {
    kRead,
    kNoHeader,  // a line that is neither a field, a continuation nor the end
    kTooLong,   // no empty line within the bound
};

// Reads the fields from `start` up to the empty line, which is passed over
// (`bodyStart` is set after it) or to `end` when there is none. An empty
// line at `start` is an empty header. No more than `longest` bytes are
// looked at.
HeaderRead ReadHeaderFields(const char* data, size_t end, size_t start, size_t longest,
                            std::vector<HeaderField>& fields, size_t& bodyStart);

// The value of the field named `name` (the last of that name), or nothing.
std::optional<std::string> FieldValue(const std::vector<HeaderField>& fields, std::string_view name);

// "type/subtype" in lower case: the value before any parameter.
std::string MediaTypeOf(std::string_view value);

// The parameter `name` of a field's value ("; name=value" or
// "; name=\"quoted value\""), or nothing. For "name*" (RFC 2231's
// "charset'language'percent-encoded") the bytes the percent signs spell.
std::optional<std::string> ParameterOf(std::string_view value, std::string_view name);
