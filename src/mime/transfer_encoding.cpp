/*
 * Picks a decoder from the field's value and runs it over the caller's buffer. Both decoders keep
 * the write index at or behind the read index, so each byte is read before its place is written
 * over; bytes past the returned length are leftovers. Malformed input is not reported: it is kept
 * or passed over.
 */
#include "mime/transfer_encoding.h"

#include "mime/header_fields.h"

namespace {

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
        } else if (in + 2 < size && HexDigitValue(data[in + 1]) >= 0 && HexDigitValue(data[in + 2]) >= 0) {
            // Three characters become one byte: "=3D" gives 3 * 16 + 13 = 61, which is "=" itself.
            data[out++] = static_cast<char>(HexDigitValue(data[in + 1]) * 16 + HexDigitValue(data[in + 2]));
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

size_t DecodeBase64(char* data, size_t size) {
    size_t out = 0;
    unsigned bits = 0;
    int held = 0;
    for (size_t in = 0; in < size && data[in] != '='; ++in) {
        const int value = Base64Value(data[in]);
        if (value < 0) continue;
        // Bits already written out stay above the held ones and are masked off or shifted away
        // later. "TW" gives 19 and 22: 19 * 64 + 22 = 1238 in 12 bits, so 1238 >> 4 = 77, "M",
        // goes out and 4 bits stay held.
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            data[out++] = static_cast<char>((bits >> held) & 0xff);
        }
    }
    // Fewer than 8 bits can be left here, and they are dropped.
    return out;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

TransferEncoding TransferEncodingNamed(std::string_view value) {
    value = Trimmed(value);
    if (SameLetters(value, "quoted-printable")) return TransferEncoding::kQuotedPrintable;
    if (SameLetters(value, "base64")) return TransferEncoding::kBase64;
    return TransferEncoding::kNone;
}

size_t DecodeInPlace(char* data, size_t size, TransferEncoding encoding) {
    switch (encoding) {
        case TransferEncoding::kQuotedPrintable:
            return DecodeQuotedPrintable(data, size);
        case TransferEncoding::kBase64:
            return DecodeBase64(data, size);
        case TransferEncoding::kNone:
            break;
    }
    return size;
}
