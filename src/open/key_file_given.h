// A key file given where the private key belongs: its first line is the
// public key line the writer reads ("Key:ID:HEX" or bare hex), which no
// private key file ever starts with. Seen before the private key is read, so
// that the report can say which file the person needs instead.
#pragma once

#include "common/stl_string.h"

// True when the file is a regular file and its first line reads as a key
// line digit by digit (keyline/key_line.h): "Key:", an ID, ":" and hex, or
// hex alone, at least 10 hexadecimal digits and nothing else but a line end
// of CRs and NULs.
bool HoldsKeyFileLine(const STLString& fileName);
