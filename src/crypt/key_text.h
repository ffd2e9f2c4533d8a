// Key text: "Key:" + key ID + ":" + key hex, or bare key hex, read at first
// sight (keyline/key_line.h): the key hex must be at least 10 characters
// long and its first five characters hexadecimal digits. A key ID that holds
// a carriage return or a line feed is an invalid format. Nothing is trimmed.
// Whether the hex really holds an RSA public key shows only when the message
// writer loads it.
#pragma once

#include "common/stl_string.h"

// Splits keyText into gKeyId and gKeyHex and checks the key hex. On the
// prefixed form the four prefix characters are removed from keyText itself.
// On rejection writes one line naming `description` to standard error
// (keyline/key_line_refusals.h). A prefixed text whose ID has no end leaves
// gKeyId and gKeyHex as they were; every other text sets both.
bool ParseKeyText(STLString& keyText, const STLString& description);
