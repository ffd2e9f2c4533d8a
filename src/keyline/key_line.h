// The key line: the first line of a key file and the key text of the
// writer's form, "Key:" + key ID + ":" + key hex, or the key hex alone. The
// key hex is the hexadecimal form of a DER SubjectPublicKeyInfo.
#pragma once

#include <cstddef>

const char kKeyLinePrefix[] = "Key:";
// The longest key line read from a key file, line feed not counted: the
// reader's line buffer holds 2048 bytes, its terminating zero included.
const size_t kLongestKeyLine = 2047;
// The shortest key hex that can be a key at all.
const size_t kShortestKeyHex = 10;
// The leading digits of the key hex checked at first sight.
const size_t kCheckedHexDigits = 5;
