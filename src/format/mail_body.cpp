#include "format/mail_body.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char kEncodingField[] = "content-transfer-encoding";

enum class Encoding { kNone, kQuotedPrintable, kBase64 };

std::string_view LineAt(const char* data, size_t size, size_t start, size_t& next) {
    const void* found = std::memchr(data + start, '\n', size - start);
    const size_t end = found == nullptr ? size : static_cast<size_t>(static_cast<const char*>(found) - data);
    next = found == nullptr ? size : end + 1;
    std::string_view line(data + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// "Name:" with a name of printable characters other than ":" (RFC 5322).
bool IsHeaderField(std::string_view line, std::string_view& name) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (size_t i = 0; i < colon; ++i)
        if (line[i] <= ' ' || line[i] > '~') return false;
    name = line.substr(0, colon);
    return true;
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Encoding EncodingNamed(std::string_view value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
    if (SameLetters(value, "quoted-printable")) return Encoding::kQuotedPrintable;
    if (SameLetters(value, "base64")) return Encoding::kBase64;
    return Encoding::kNone;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes over the bytes it reads; returns the decoded length. "=" before
// a line end joins the lines; "=" before anything but two hex digits stays.
size_t DecodeQuotedPrintable(char* data, size_t size) {
    size_t out = 0;
    for (size_t in = 0; in < size;) {
        if (data[in] != '=') {
            data[out++] = data[in++];
            continue;
        }
        if (in + 1 < size && data[in + 1] == '\n') {
            in += 2;
        } else if (in + 2 < size && data[in + 1] == '\r' && data[in + 2] == '\n') {
            in += 3;
        } else if (in + 2 < size && HexValue(data[in + 1]) >= 0 && HexValue(data[in + 2]) >= 0) {
            data[out++] = static_cast<char>(HexValue(data[in + 1]) * 16 + HexValue(data[in + 2]));
            in += 3;
        } else {
            data[out++] = data[in++];
        }
    }
    return out;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes over the bytes it reads, passing over line ends and anything else
// outside the alphabet, as mail programs do; stops at the padding.
size_t DecodeBase64Body(char* data, size_t size) {
    size_t out = 0;
    unsigned bits = 0;
    int held = 0;
    for (size_t in = 0; in < size && data[in] != '='; ++in) {
        const int value = Base64Value(data[in]);
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            data[out++] = static_cast<char>((bits >> held) & 0xff);
        }
    }
    return out;
}

}  // namespace

MailBody DecodeMailBody(char* data, size_t size) {
    MailBody body;
    body.size = size;
    size_t next = 0;
    std::string_view line = LineAt(data, size, 0, next);
    if (line.rfind("From ", 0) == 0) line = LineAt(data, size, next, next);
    std::string_view name;
    if (!IsHeaderField(line, name)) return body;
    Encoding encoding = Encoding::kNone;
    bool inEncodingField = false;
    std::string value;
    for (;;) {
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t') {
            if (inEncodingField) value += line;
        } else if (IsHeaderField(line, name)) {
            if (inEncodingField) encoding = EncodingNamed(value);
            inEncodingField = SameLetters(name, kEncodingField);
            if (inEncodingField) value = std::string(line.substr(name.size() + 1));
        } else {
            return body;  // not a mail header after all
        }
        if (next >= size) break;
        line = LineAt(data, size, next, next);
    }
    if (inEncodingField) encoding = EncodingNamed(value);
    if (encoding == Encoding::kNone) return body;
    body.offset = next;
    const size_t encoded = size - next;
    body.size = encoding == Encoding::kQuotedPrintable ? DecodeQuotedPrintable(data + next, encoded)
                                                       : DecodeBase64Body(data + next, encoded);
    body.decoded = true;
    return body;
}

bool LooksQuotedPrintable(const char* data, size_t size) {
    const std::string_view input(data, size);
    return input.find("=3D") != std::string_view::npos || input.find("=20") != std::string_view::npos;
}
