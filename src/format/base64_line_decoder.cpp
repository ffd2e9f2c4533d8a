#include "format/base64_line_decoder.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Set in a table entry for a character outside the alphabet; never set by a
// valid group, so one test covers all four characters.
constexpr uint32_t kInvalid = uint32_t{1} << 31;

// The 6 bits of each character at its place in a group of four, so that a
// group is the OR of four lookups.
using ShiftedTable = std::array<uint32_t, 256>;

constexpr ShiftedTable MakeTable(unsigned shift) {
    ShiftedTable table{};
    for (auto& entry : table) entry = kInvalid;
    for (uint32_t value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(kAlphabet[value])] = value << shift;
    return table;
}

constexpr ShiftedTable kFirst = MakeTable(18);
constexpr ShiftedTable kSecond = MakeTable(12);
constexpr ShiftedTable kThird = MakeTable(6);
constexpr ShiftedTable kFourth = MakeTable(0);

inline uint32_t Group(const unsigned char* in) {
    return kFirst[in[0]] | kSecond[in[1]] | kThird[in[2]] | kFourth[in[3]];
}

// The final group, "xx==" or "xxx=" allowed; returns its byte count or
// kNotBase64. The bits that no byte takes must be zero.
size_t DecodeFinalGroup(const unsigned char* in, uint8_t* out) {
    if (in[2] == '=' && in[3] == '=') {
        const uint32_t bits = kFirst[in[0]] | kSecond[in[1]];
        if ((bits & kInvalid) || (bits & 0xffff)) return kNotBase64;
        out[0] = static_cast<uint8_t>(bits >> 16);
        return 1;
    }
    if (in[3] == '=') {
        const uint32_t bits = kFirst[in[0]] | kSecond[in[1]] | kThird[in[2]];
        if ((bits & kInvalid) || (bits & 0xff)) return kNotBase64;
        out[0] = static_cast<uint8_t>(bits >> 16);
        out[1] = static_cast<uint8_t>(bits >> 8);
        return 2;
    }
    const uint32_t bits = Group(in);
    if (bits & kInvalid) return kNotBase64;
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits);
    return 3;
}

}  // namespace

size_t DecodeBase64Line(const char* in, size_t size, bool last, uint8_t* out) {
    if (size == 0 || size % 4 != 0) return kNotBase64;
    const auto* chars = reinterpret_cast<const unsigned char*>(in);
    const size_t groups = size / 4 - 1;
    uint8_t* cursor = out;
    for (size_t i = 0; i < groups; ++i, chars += 4) {
        const uint32_t bits = Group(chars);
        if (bits & kInvalid) return kNotBase64;
        // Read before written: in place, the group's bytes land on its own
        // first three characters or earlier.
        cursor[0] = static_cast<uint8_t>(bits >> 16);
        cursor[1] = static_cast<uint8_t>(bits >> 8);
        cursor[2] = static_cast<uint8_t>(bits);
        cursor += 3;
    }
    if (!last) {
        const uint32_t bits = Group(chars);
        if (bits & kInvalid) return kNotBase64;
        cursor[0] = static_cast<uint8_t>(bits >> 16);
        cursor[1] = static_cast<uint8_t>(bits >> 8);
        cursor[2] = static_cast<uint8_t>(bits);
        return static_cast<size_t>(cursor - out) + 3;
    }
    const size_t final = DecodeFinalGroup(chars, cursor);
    return final == kNotBase64 ? kNotBase64 : static_cast<size_t>(cursor - out) + final;
}
