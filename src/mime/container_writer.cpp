// The writer of mime/mime_container.h.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "mime/mime_container.h"
#include "mime/mime_limits.h"

namespace {

const char kLineEnd[] = "\r\n";
const char kDefaultType[] = "application/octet-stream";
// Written as 32 hexadecimal digits; with the 9 characters of "boundary-" a boundary has 41, within
// kLongestMimeBoundary.
const size_t kBoundaryBytes = 16;

// RFC 2045's token characters.
bool IsTokenCharacter(char c) {
    // The range test shuts out control characters, the space and bytes from 0x7f up, whether char
    // is signed or not. It also keeps a zero byte from strchr, which would find the string's
    // terminator.
    return c > ' ' && c < 0x7f && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!IsTokenCharacter(c)) return false;
    return true;
}

// RFC 2231's value: the bytes of the name, those outside RFC 5987's
// attr-char as "%XX".
std::string PercentEncoded(std::string_view name) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        // Unsigned, so that the shift below gives an index from 0 to 15: the byte 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("!#$&+-.^_`|~", c) != nullptr) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 15];
        }
    }
    return encoded;
}

// Looks for the bare boundary anywhere, not just for "--" and the boundary at a line's start, so
// it rules out more than a reader could mistake for a delimiter.
bool Holds(std::string_view text, const std::string& boundary) {
    return text.find(boundary) != std::string_view::npos;
}

bool AnyHolds(const ContainedText& contents, const std::string& boundary) {
    if (Holds(contents.text, boundary)) return true;
    for (const ContainedFile& file : contents.files)
        if (Holds(file.data, boundary) || Holds(file.name, boundary)) return true;
    return false;
}

std::string TextHeader() {
    return std::string("Content-Type: text/plain; charset=utf-8") + kLineEnd +
           "Content-Transfer-Encoding: binary" + kLineEnd + kLineEnd;
}

// The encoding leaves no CR, LF or ";" in the name, so a name cannot end its line or begin another
// parameter. The second line end at the close is the empty line that ends the header.
std::string FileHeader(const ContainedFile& file) {
    return "Content-Type: " + WrittenMediaType(file.type) + kLineEnd +
           "Content-Disposition: attachment; filename*=UTF-8''" + PercentEncoded(file.name) + kLineEnd +
           "Content-Transfer-Encoding: binary" + kLineEnd + kLineEnd;
}

}  // namespace

std::string WrittenMediaType(std::string_view type) {
    const size_t slash = type.find('/');
    // A second slash or a parameter fails the token test: "text/plain; charset=x" is written as
    // the default type, while "Image/PNG" becomes "image/png".
    if (slash == std::string_view::npos || !IsToken(type.substr(0, slash)) ||
        !IsToken(type.substr(slash + 1)))
        return kDefaultType;
    std::string lower(type);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string FreshBoundary(CryptoPP::RandomNumberGenerator& rng, const ContainedText& contents) {
    static const char kDigits[] = "0123456789abcdef";
    for (;;) {
        unsigned char bytes[kBoundaryBytes];
        rng.GenerateBlock(bytes, sizeof bytes);
        std::string boundary = "boundary-";
        for (const unsigned char byte : bytes) {
            boundary += kDigits[byte >> 4];
            boundary += kDigits[byte & 15];
        }
        if (!AnyHolds(contents, boundary)) return boundary;
    }
}

bool WriteMimeContainer(const ContainedText& contents, const std::string& boundary, std::string& container,
                        std::string& reason) {
    // Bodies are written as they are, with nothing escaped, so the boundary's absence is what
    // keeps the parts apart. It is tested here again because the caller may pass any boundary.
    if (AnyHolds(contents, boundary)) {
        reason = "the boundary occurs in the text or a file";
        return false;
    }
    // The text is a part too, hence the one added here and taken off in the message.
    if (contents.files.size() + 1 > static_cast<size_t>(kMostMimeParts)) {
        reason = "more than " + std::to_string(kMostMimeParts - 1) + " files";
        return false;
    }
    // Begins with the line end that a reader takes off the part before it, so bodies come back
    // byte for byte.
    const std::string delimiter = kLineEnd + std::string("--") + boundary + kLineEnd;
    size_t size = 0;
    std::vector<std::string> headers;
    headers.push_back(TextHeader());
    size += contents.text.size();
    for (const ContainedFile& file : contents.files) {
        headers.push_back(FileHeader(file));
        if (headers.back().size() > static_cast<size_t>(kLongestMimeHeader)) {
            reason = "a file's name is too long";
            return false;
        }
        size += file.data.size();
    }
    const std::string top = std::string("MIME-Version: 1.0") + kLineEnd +
                            "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kLineEnd +
                            kLineEnd;
    // The sum is exact: the first delimiter is written without its leading line end, two bytes
    // fewer, and the closing one has two more hyphens. One delimiter per header and one more
    // therefore cover them all.
    for (const std::string& header : headers) size += header.size() + delimiter.size();
    size += top.size() + delimiter.size();
    if (size > static_cast<size_t>(kLargestMimeContainer)) {
        reason = "the text and files come to more than " + std::to_string(kLargestMimeContainer) + " bytes";
        return false;
    }
    // Until here `container` is untouched, so a refusal leaves it as it was.
    container.clear();
    container.reserve(size);
    container += top;
    container += "--" + boundary + kLineEnd + headers[0];
    container += contents.text;
    for (size_t i = 0; i < contents.files.size(); ++i) {
        // headers[0] is the text's, so file i has the header at i + 1.
        container += delimiter + headers[i + 1];
        container += contents.files[i].data;
    }
    container += kLineEnd + std::string("--") + boundary + "--" + kLineEnd;
    return true;
}
