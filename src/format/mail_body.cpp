#include "format/mail_body.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/message_format.h"
#include "mime/header_fields.h"
#include "mime/transfer_encoding.h"

namespace {

const int kDeepestParts = 4;

// What a header says about the body under it.
struct MailHeader {
    TransferEncoding encoding = TransferEncoding::kNone;
    std::string boundary;  // of a multipart body; empty for any other
    bool isMail = false;   // message/rfc822: a whole mail, as forwarded
    size_t bodyStart = 0;
};

// Reads the header lines from `start` up to the empty line; false when the
// first line is no header field. A mail's header is not bounded here: the
// input it lies in is.
bool ReadHeader(const char* data, size_t end, size_t start, MailHeader& header) {
    std::vector<HeaderField> fields;
    if (ReadHeaderFields(data, end, start, end - start, fields, header.bodyStart) != HeaderRead::kRead ||
        fields.empty())
        return false;
    if (const auto encoding = FieldValue(fields, "content-transfer-encoding"))
        header.encoding = TransferEncodingNamed(*encoding);
    const auto type = FieldValue(fields, "content-type");
    if (!type) return true;
    const std::string mediaType = MediaTypeOf(*type);
    header.isMail = mediaType == "message/rfc822";
    if (mediaType.rfind("multipart/", 0) == 0) header.boundary = ParameterOf(*type, "boundary").value_or("");
    return true;
}

bool HoldsBanner(const char* data, size_t size) {
    return std::string_view(data, size).find(kBannerLine) != std::string_view::npos;
}

// Decodes a part's body into place only when it holds a message: a part that
// does not is left as it was, for the opener may still find a message in
// the input as it is.
bool DecodePartHoldingMessage(char* data, size_t start, size_t end, TransferEncoding encoding,
                              MailBody& body) {
    std::string decoded(data + start, end - start);
    decoded.resize(DecodeInPlace(&decoded[0], decoded.size(), encoding));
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
    if (header.encoding != TransferEncoding::kNone && isPart)
        return DecodePartHoldingMessage(data, header.bodyStart, end, header.encoding, body);
    if (header.encoding != TransferEncoding::kNone) {
        body.offset = header.bodyStart;
        body.size = DecodeInPlace(data + header.bodyStart, end - header.bodyStart, header.encoding);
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
