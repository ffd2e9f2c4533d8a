// The reader of mime/mime_container.h.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "mime/header_fields.h"
#include "mime/mime_container.h"
#include "mime/mime_limits.h"
#include "mime/transfer_encoding.h"

namespace {

const char kVersionField[] = "MIME-Version:";

// One Reading serves the whole document: ReadMultipart and ReadPart hand it down through the
// recursion, so the part count and textTaken hold across nested multiparts, not for one level. The
// references are the caller's own objects.
struct Reading {
    ContainedText& contained;
    std::string& reason;
    long parts = 0;
    bool textTaken = false;  // the first leaf part is looked at for the text
};

// Returns false so that a caller can refuse in one return statement; the false then ends the
// recursion, up to ReadMimeContainer.
bool Refuse(Reading& reading, const std::string& reason) {
    reading.reason = reason;
    return false;
}

// RFC 2046's bchars: digits, letters and "'()+_,-./:=? ", not ending in a
// space.
bool IsBoundary(std::string_view boundary) {
    if (boundary.empty() || boundary.size() > static_cast<size_t>(kLongestMimeBoundary) ||
        boundary.back() == ' ')
        return false;
    for (const char c : boundary)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("'()+_,-./:=? ", c) == nullptr)
            return false;
    return true;
}

// A delimiter line, found at a line's start: "--BOUNDARY" then white space
// and the line end ("--" before them for the closing one).
struct Delimiter {
    size_t bodyEnd = 0;  // the part before it ends here, before its line end
    size_t next = 0;     // the line after it
    bool closing = false;
};

// Needs at <= end, as the subtraction below is unsigned. A failed match may still have changed
// found.closing, so `found` means something only after true.
bool DelimiterAt(const char* data, size_t end, size_t at, const std::string& dashBoundary, Delimiter& found) {
    if (end - at < dashBoundary.size() ||
        std::memcmp(data + at, dashBoundary.data(), dashBoundary.size()) != 0)
        return false;
    size_t next = 0;
    std::string_view rest = LineAt(data, end, at + dashBoundary.size(), next);
    found.closing = rest.substr(0, 2) == "--";
    if (found.closing) rest.remove_prefix(2);
    // Other text after the boundary makes this an ordinary line: with the boundary "b", "--b-- "
    // is the closing delimiter, but "--bc" is none.
    if (!Trimmed(rest).empty()) return false;
    found.next = next;
    found.bodyEnd = at;
    // The line end before a delimiter belongs to the delimiter, not to the part. In "TEXT\r\n--b"
    // the delimiter is at 6 and the body ends at 4. One line end is taken off, so a body's own
    // last line feed survives.
    if (found.bodyEnd > 0 && data[found.bodyEnd - 1] == '\n') --found.bodyEnd;
    if (found.bodyEnd > 0 && data[found.bodyEnd - 1] == '\r') --found.bodyEnd;
    return true;
}

// The first delimiter line at or after `from`, which is a line's start.
bool NextDelimiter(const char* data, size_t from, size_t end, const std::string& dashBoundary,
                   Delimiter& found) {
    // The search below needs a line feed before the boundary, so a delimiter right at `from` would
    // be missed without this test.
    if (DelimiterAt(data, end, from, dashBoundary, found)) return true;
    const std::string afterLineEnd = "\n" + dashBoundary;
    const std::string_view all(data, end);
    for (size_t at = all.find(afterLineEnd, from); at != std::string_view::npos;
         at = all.find(afterLineEnd, at + 1))
        if (DelimiterAt(data, end, at + 1, dashBoundary, found)) return true;
    return false;
}

// Declared ahead because ReadMultipart and ReadPart call each other.
bool ReadPart(Reading& reading, char* data, size_t start, size_t end, long depth);

// The parts of a multipart body in [start, end).
bool ReadMultipart(Reading& reading, char* data, size_t start, size_t end, const std::string& boundary,
                   long depth) {
    // The document's own multipart has depth 1, so eight levels are read and the ninth is refused.
    // This also bounds the recursion.
    if (depth > kDeepestMimeNesting)
        return Refuse(reading,
                      "its parts nest deeper than " + std::to_string(kDeepestMimeNesting) + " levels");
    // A missing boundary parameter arrives here as an empty string and is refused too.
    if (!IsBoundary(boundary))
        return Refuse(reading, "its boundary is no boundary MIME allows (1 to " +
                                   std::to_string(kLongestMimeBoundary) +
                                   " letters, digits and punctuation)");
    const std::string dashBoundary = "--" + boundary;
    Delimiter delimiter;
    // Whatever stands before the first delimiter is passed over unread, as is what follows the
    // closing one.
    if (!NextDelimiter(data, start, end, dashBoundary, delimiter))
        return Refuse(reading, "its boundary line \"" + dashBoundary + "\" never comes");
    while (!delimiter.closing) {
        const size_t partStart = delimiter.next;
        Delimiter following;
        if (!NextDelimiter(data, partStart, end, dashBoundary, following))
            return Refuse(reading, "it ends without its closing boundary line \"" + dashBoundary + "--\"");
        // Two delimiter lines in a row share one line end: in "--b\r\n--b--" the part starts at 5
        // but bodyEnd is 3. Without the clamp, the unsigned lengths computed from start and end
        // would wrap round. The following delimiter is found before this call because ReadPart may
        // rewrite the part's bytes.
        if (!ReadPart(reading, data, partStart, following.bodyEnd < partStart ? partStart : following.bodyEnd,
                      depth))
            return false;
        delimiter = following;
    }
    return true;
}

// The extended form goes before the plain one, and Content-Disposition before Content-Type. A
// parameter that is present but empty ends the search as well.
std::string FileNameOf(const std::vector<HeaderField>& fields) {
    const auto disposition = FieldValue(fields, "content-disposition");
    if (disposition) {
        if (auto name = ParameterOf(*disposition, "filename*")) return *name;
        if (auto name = ParameterOf(*disposition, "filename")) return *name;
    }
    const auto type = FieldValue(fields, "content-type");
    if (type) {
        if (auto name = ParameterOf(*type, "name*")) return *name;
        if (auto name = ParameterOf(*type, "name")) return *name;
    }
    return "";
}

// MediaTypeOf serves here to cut off the parameters and lower the case: "Attachment; filename=x"
// gives "attachment".
bool IsAttachment(const std::vector<HeaderField>& fields) {
    const auto disposition = FieldValue(fields, "content-disposition");
    return disposition && MediaTypeOf(*disposition) == "attachment";
}

bool ReadPart(Reading& reading, char* data, size_t start, size_t end, long depth) {
    // Counted before the header is read, so multiparts count as well as leaves; the outermost
    // multipart does not, since it never passes through here.
    if (++reading.parts > kMostMimeParts)
        return Refuse(reading, "it holds more than " + std::to_string(kMostMimeParts) + " parts");
    std::vector<HeaderField> fields;
    size_t bodyStart = start;
    // Bounded by the part's end, so a header without an empty line cannot run into the next part;
    // its body is then empty.
    switch (ReadHeaderFields(data, end, start, kLongestMimeHeader, fields, bodyStart)) {
        case HeaderRead::kRead:
            break;
        case HeaderRead::kTooLong:
            return Refuse(reading, "the header of its part " + std::to_string(reading.parts) + " runs past " +
                                       std::to_string(kLongestMimeHeader) + " bytes");
        case HeaderRead::kNoHeader:
            return Refuse(reading, "its part " + std::to_string(reading.parts) + " has no header");
    }
    const auto typeField = FieldValue(fields, "content-type");
    const std::string type = typeField ? MediaTypeOf(*typeField) : "";
    // A non-empty type implies that typeField is set. The return comes before textTaken is
    // touched, so the first leaf inside a nested multipart can still be the text.
    if (type.rfind("multipart/", 0) == 0)
        return ReadMultipart(reading, data, bodyStart, end, ParameterOf(*typeField, "boundary").value_or(""),
                             depth + 1);
    const auto encoding = FieldValue(fields, "content-transfer-encoding");
    const size_t size =
        DecodeInPlace(data + bodyStart, end - bodyStart, TransferEncodingNamed(encoding.value_or("")));
    const std::string_view body(data + bodyStart, size);
    // The first leaf uses up the chance to be the text even when it does not qualify. If an image
    // comes first and a plain text second, both become files and the text stays empty.
    const bool first = !reading.textTaken;
    reading.textTaken = true;
    if (first && (type.empty() || type == "text/plain") && !IsAttachment(fields)) {
        reading.contained.text = body;
        return true;
    }
    reading.contained.files.push_back({FileNameOf(fields), type.empty() ? "text/plain" : type, body});
    return true;
}

}  // namespace

bool BeginsAsMimeDocument(std::string_view text) {
    // The array's size counts its terminating zero, which the text does not hold.
    const size_t versionSize = sizeof kVersionField - 1;
    return text.size() >= versionSize && SameLetters(text.substr(0, versionSize), kVersionField);
}

ContainerRead ReadMimeContainer(char* data, size_t size, ContainedText& contained, std::string& reason) {
    contained = ContainedText();
    // Tested before the size, so that a long text that is no container is reported as such and not
    // as refused.
    if (!BeginsAsMimeDocument(std::string_view(data, size))) return ContainerRead::kNoContainer;
    Reading reading{contained, reason};
    // Parts read before the fault have already left views in `contained`, so it is emptied again.
    // Bytes already decoded in place stay changed.
    const auto refused = [&](const std::string& why) {
        reason = why;
        contained = ContainedText();
        return ContainerRead::kRefused;
    };
    if (size > static_cast<size_t>(kLargestMimeContainer))
        return refused("it is larger than " + std::to_string(kLargestMimeContainer) + " bytes");
    std::vector<HeaderField> fields;
    size_t bodyStart = 0;
    switch (ReadHeaderFields(data, size, 0, kLongestMimeHeader, fields, bodyStart)) {
        case HeaderRead::kRead:
            break;
        case HeaderRead::kTooLong:
            return refused("its header runs past " + std::to_string(kLongestMimeHeader) + " bytes");
        case HeaderRead::kNoHeader:
            return refused("a line of its header is no header field");
    }
    const auto type = FieldValue(fields, "content-type");
    // Any multipart subtype is accepted, not just "mixed".
    if (!type || MediaTypeOf(*type).rfind("multipart/", 0) != 0)
        return refused("it is no multipart document");
    // `reason` was set by Refuse; passing it to the lambda assigns it to itself, which changes
    // nothing.
    if (!ReadMultipart(reading, data, bodyStart, size, ParameterOf(*type, "boundary").value_or(""), 1))
        return refused(reason);
    return ContainerRead::kRead;
}
