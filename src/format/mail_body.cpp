#include "format/mail_body.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "format/message_format.h"

namespace {

const char kEncodingField[] = "content-transfer-encoding";
const int kDeepestParts = 4;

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

std::string_view Trimmed(std::string_view value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
    return value;
}

Encoding EncodingNamed(std::string_view value) {
    value = Trimmed(value);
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

// What a header says about the body under it.
struct MailHeader {
    Encoding encoding = Encoding::kNone;
    std::string boundary;  // of a multipart body; empty for any other
    bool isMail = false;   // message/rfc822: a whole mail, as forwarded
    size_t bodyStart = 0;
};

// The "boundary" parameter of a Content-Type value, quoted or not.
std::string BoundaryOf(const std::string& contentType) {
    std::string lower;
    for (const char c : contentType) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("multipart/") == std::string::npos) return "";
    const size_t at = lower.find("boundary=");
    if (at == std::string::npos) return "";
    std::string_view rest(contentType);
    rest.remove_prefix(at + 9);
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    return std::string(rest.substr(0, rest.find_first_of("; \t")));
}

// Reads the header lines from `start` up to the empty line; false when the
// first line is no header field.
bool ReadHeader(const char* data, size_t end, size_t start, MailHeader& header) {
    size_t next = start;
    std::string_view line = LineAt(data, end, start, next);
    std::string_view name;
    if (!IsHeaderField(line, name)) return false;
    std::string field;
    std::string value;
    const auto take = [&] {
        if (SameLetters(field, kEncodingField)) header.encoding = EncodingNamed(value);
        if (!SameLetters(field, "content-type")) return;
        header.boundary = BoundaryOf(value);
        header.isMail = SameLetters(Trimmed(value).substr(0, 14), "message/rfc822");
    };
    for (;;) {
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t') {
            value += line;
        } else if (IsHeaderField(line, name)) {
            take();
            field = std::string(name);
            value = std::string(line.substr(name.size() + 1));
        } else {
            return false;
        }
        if (next >= end) break;
        line = LineAt(data, end, next, next);
    }
    take();
    header.bodyStart = next;
    return true;
}

size_t Decode(char* data, size_t size, Encoding encoding) {
    return encoding == Encoding::kQuotedPrintable ? DecodeQuotedPrintable(data, size)
                                                  : DecodeBase64Body(data, size);
}

bool HoldsBanner(const char* data, size_t size) {
    return std::string_view(data, size).find(kBannerLine) != std::string_view::npos;
}

// Decodes a part's body into place only when it holds a message: a part that
// does not is left as it was, for the opener may still find a message in
// the input as it is.
bool DecodePartHoldingMessage(char* data, size_t start, size_t end, Encoding encoding, MailBody& body) {
    std::string decoded(data + start, end - start);
    decoded.resize(Decode(&decoded[0], decoded.size(), encoding));
    if (!HoldsBanner(decoded.data(), decoded.size())) return false;
    std::memcpy(data + start, decoded.data(), decoded.size());
    body.offset = start;
    body.size = decoded.size();
    body.decoded = true;
    return true;
}

// The body of the mail in [start, end), decoded in place when its header
// says so; in a multipart body, the first part that holds a message, and
// within a part, only a body that holds one. Parts nest no deeper than a
// forwarded mail's few levels.
bool FindBody(char* data, size_t start, size_t end, int depth, bool isPart, MailBody& body) {
    MailHeader header;
    if (!ReadHeader(data, end, start, header)) return false;
    if (header.encoding != Encoding::kNone && isPart)
        return DecodePartHoldingMessage(data, header.bodyStart, end, header.encoding, body);
    if (header.encoding != Encoding::kNone) {
        body.offset = header.bodyStart;
        body.size = Decode(data + header.bodyStart, end - header.bodyStart, header.encoding);
        body.decoded = true;
        return true;
    }
    if (depth == 0) return false;
    if (header.isMail) return FindBody(data, header.bodyStart, end, depth - 1, true, body);
    if (header.boundary.empty()) return false;
    const std::string delimiter = "--" + header.boundary;
    size_t partStart = std::string::npos;
    for (size_t at = header.bodyStart, next = at; at <= end; at = next) {
        // A part ends at the next delimiter line, or where the input does:
        // a single run reads no further than the end of the message.
        const bool atEnd = at == end;
        const std::string_view line = atEnd ? std::string_view() : LineAt(data, end, at, next);
        if (!atEnd && line.substr(0, delimiter.size()) != delimiter) continue;
        if (partStart != std::string::npos) {
            if (FindBody(data, partStart, at, depth - 1, true, body)) return true;
        }
        if (atEnd) break;
        partStart = next;
    }
    return false;
}

}  // namespace

MailBody DecodeMailBody(char* data, size_t size) {
    MailBody body;
    body.size = size;
    size_t start = 0;
    if (std::string_view(data, size).rfind("From ", 0) == 0) LineAt(data, size, 0, start);
    MailBody found;
    if (FindBody(data, start, size, kDeepestParts, false, found)) return found;
    return body;
}

bool LooksQuotedPrintable(const char* data, size_t size) {
    const std::string_view input(data, size);
    return input.find("=3D") != std::string_view::npos || input.find("=20") != std::string_view::npos;
}
