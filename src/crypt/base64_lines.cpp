/*
 * Encodes bytes as base64 straight into the output string, whose final size is worked out first.
 * AppendBase64Lines grows the string once, then EncodeFullLine and EncodeLastLine write through a
 * moving pointer. Base64LinesSize must therefore agree exactly with what those two write.
 */
#include "crypt/base64_lines.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two base64 characters for every 12-bit value: two lookups per 3 bytes.
// Built by the compiler, so that a short run neither computes nor writes it.
using CharPair = std::array<char, 2>;
using PairTable = std::array<CharPair, 4096>;

constexpr PairTable MakePairTable() {
    PairTable table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i][0] = kAlphabet[i >> 6];
        table[i][1] = kAlphabet[i & 63];
    }
    return table;
}

constexpr PairTable kPairs = MakePairTable();

inline char* EncodeTriple(const uint8_t* in, char* out) {
    // "Man" is 0x4d616e: the upper 12 bits, 0x4d6, give "TW" and the lower, 0x16e, give "Fu".
    const uint32_t bits = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    std::memcpy(out, kPairs[bits >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[bits & 0xfff].data(), 2);
    return out + 4;
}

char* EncodeFullLine(const uint8_t* in, char* out) {
    for (size_t i = 0; i < kBase64LineBytes; i += 3) out = EncodeTriple(in + i, out);
    *out = '\n';
    return out + 1;
}

// With `size` 0 this writes a line feed alone, which Base64LinesSize counts as one line.
char* EncodeLastLine(const uint8_t* in, size_t size, char* out) {
    const size_t whole = size / 3 * 3;
    for (size_t i = 0; i < whole; i += 3) out = EncodeTriple(in + i, out);
    const size_t rest = size - whole;
    if (rest > 0) {
        // Zero stands in for a missing second byte, so the unused low bits are zero.
        const uint8_t second = rest == 2 ? in[whole + 1] : 0;
        *out++ = kAlphabet[in[whole] >> 2];
        *out++ = kAlphabet[(in[whole] & 3) << 4 | second >> 4];
        *out++ = rest == 2 ? kAlphabet[(second & 15) << 2] : '=';
        *out++ = '=';
    }
    *out = '\n';
    return out + 1;
}

}  // namespace

size_t Base64LinesSize(size_t size) {
    const size_t characters = (size + 2) / 3 * 4;
    // For 55 bytes: 76 characters, rounded up to 2 lines, 78 in all.
    const size_t lines = (characters + kBase64LineLength - 1) / kBase64LineLength;
    return characters + (lines == 0 ? 1 : lines);
}

void AppendBase64Lines(const uint8_t* data, size_t size, STLString& out) {
    const size_t start = out.size();
    out.resize(start + Base64LinesSize(size));
    char* cursor = &out[start];
    size_t done = 0;
    // Strictly greater, so a final full line of 54 bytes goes to EncodeLastLine and no empty line
    // follows it.
    for (; size - done > kBase64LineBytes; done += kBase64LineBytes)
        cursor = EncodeFullLine(data + done, cursor);
    EncodeLastLine(data + done, size - done, cursor);
}
