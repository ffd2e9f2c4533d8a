// The key line: the first line of a key file and the key text of the
// writer's form, "Key:" + key ID + ":" + key hex, or the key hex alone. The
// key hex is the hexadecimal form of a DER SubjectPublicKeyInfo.
//
// A line is read in one of two ways, which differ only where noted:
// - at first sight, as the writer takes a key: the key ID ends at the first
//   ':' after the prefix and holds no CR or LF (it is copied onto the
//   message's ID line); the key hex is at least kShortestKeyHex characters,
//   of which only the first kCheckedHexDigits must be hexadecimal digits.
//   Nothing is trimmed: spaces, tabs, CRs and ':' after the ID's ':' belong
//   to the key hex, which the writer's hex decoding skips.
// - digit by digit, as the recipient's tools recognise a key file: the key
//   hex follows the last ':' of the line (the prefix's own included, so the
//   ID may hold ':'), a line end of CR and NUL bytes is no part of it, and
//   every one of its at least kShortestKeyHex characters is a hexadecimal
//   digit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

const char kKeyLinePrefix[] = "Key:";
// The longest key line read from a key file, line feed not counted: the
// reader's line buffer holds 2048 bytes, its terminating zero included.
const size_t kLongestKeyLine = 2047;
// The shortest key hex that can be a key at all.
const size_t kShortestKeyHex = 10;
// The leading digits of the key hex checked at first sight.
const size_t kCheckedHexDigits = 5;

struct KeyLine {
    std::string id;      // empty when the line has none
    std::string hex;     // as the reading gives it
    bool hasId = false;  // the line begins with kKeyLinePrefix
};

enum class KeyHexReading {
    kFirstSight,  // the writer's: the first ':' ends the ID, five digits checked
    kEveryDigit,  // a key file recognised: the last ':' ends the ID, all digits checked
};

enum class KeyLineFault {
    kNone,
    kInvalidFormat,  // prefixed, and no ':' ends the key ID, or the ID holds CR or LF
    kMissingHex,     // prefixed, and nothing follows the ID's ':'
    kNotKeyHex,      // the key hex fails the reading's test
};

struct ParsedKeyLine {
    KeyLine line;  // as far as the text was split: no ID or hex after kInvalidFormat
    KeyLineFault fault = KeyLineFault::kNone;
};

ParsedKeyLine ParseKeyLine(std::string_view text, KeyHexReading reading);

// "Key:" + ID + ":" + hex when the line has an ID, else the hex alone.
std::string FormatKeyLine(const KeyLine& line);

// An ID that FormatKeyLine writes and the writer's reading gives back whole,
// and that a terminal shows as it is: no ':', no control byte.
bool IsUsableKeyId(std::string_view id);
