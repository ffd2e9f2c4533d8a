// The Content-Transfer-Encoding of a mail's body or a MIME part (RFC 2045):
// quoted-printable and base64 are decoded over the bytes they are read from,
// for the decoded bytes are never more; anything else ("7bit", "8bit",
// "binary", or no field) is the bytes themselves.
#pragma once

#include <cstddef>
#include <string_view>

enum class TransferEncoding { kNone, kQuotedPrintable, kBase64 };

TransferEncoding TransferEncodingNamed(std::string_view value);

// The value of a hexadecimal digit of either case, or -1: quoted-printable's
// "=3D" and RFC 2231's "%3D" alike.
int HexDigitValue(char c);

// Decodes the `size` bytes at `data` in place; returns the decoded length.
// Quoted-printable: "=" before a line end joins the lines, "=" before
// anything but two hex digits stays. Base64: line ends and anything else
// outside the alphabet are passed over, as mail programs do; it stops at
// the padding.
size_t DecodeInPlace(char* data, size_t size, TransferEncoding encoding);
