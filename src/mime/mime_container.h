// A message with files: its text is a MIME document (RFC 2045, RFC 2046)
// that begins with "MIME-Version: 1.0" and is "multipart/mixed"; its first
// part is the text ("text/plain; charset=utf-8"), each part after it one
// file, named by RFC 2231's "filename*=UTF-8''..." and sent as its bytes
// ("Content-Transfer-Encoding: binary"). A reply block (format/reply_block.h)
// ends the text part's text. A message without files is its text alone,
// never a MIME document. The bounds are mime/mime_limits.h.
//
// The writer's lines end with CR LF, as RFC 2046 has them:
//   MIME-Version: 1.0
//   Content-Type: multipart/mixed; boundary="BOUNDARY"
//
//   --BOUNDARY
//   Content-Type: text/plain; charset=utf-8
//   Content-Transfer-Encoding: binary
//
//   TEXT
//   --BOUNDARY
//   Content-Type: TYPE
//   Content-Disposition: attachment; filename*=UTF-8''NAME
//   Content-Transfer-Encoding: binary
//
//   BYTES
//   --BOUNDARY--
// The pages' deploy/www/mime-container.js writes and reads the same bytes.
#pragma once

#include <cryptopp/rng.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ContainedFile {
    std::string name;  // as the sender gave it: any bytes, never a path to use
    std::string type;  // "type/subtype" in lower case
    std::string_view data;
};

struct ContainedText {
    std::string_view text;
    std::vector<ContainedFile> files;
};

enum class ContainerRead {
    kNoContainer,  // no "MIME-Version:" line first: a text alone
    kRead,
    kRefused,  // begins as a container but is none, or passes a bound
};

// True when the text begins with a "MIME-Version:" line, as a container
// does: any other text is never read as one.
bool BeginsAsMimeDocument(std::string_view text);

// Reads the opened text in the `size` bytes at `data`; a part in base64 or
// quoted-printable is decoded in place. On kRead the views lie in `data`;
// on kRefused `reason` says why, in words for the recipient. A leaf part
// that is the document's first and plain text (or has no type) and is no
// attachment is the text; every other leaf part is a file.
ContainerRead ReadMimeContainer(char* data, size_t size, ContainedText& contained, std::string& reason);

// The media type a file is written with: `type` when it reads as
// "type/subtype" (RFC 2045's tokens), else "application/octet-stream".
std::string WrittenMediaType(std::string_view type);

// A boundary made of random hexadecimal digits that occurs nowhere in the
// text, the files or their names.
std::string FreshBoundary(CryptoPP::RandomNumberGenerator& rng, const ContainedText& contents);

// The container of the text and files, with `boundary`. Returns false, with
// `reason`, when the boundary occurs in them or a bound would be passed.
bool WriteMimeContainer(const ContainedText& contents, const std::string& boundary, std::string& container,
                        std::string& reason);
