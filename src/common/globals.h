// Process-wide strings shared between the front ends and the writer.
// The key text reaches the writer only through gKeyHex and gKeyId.
#pragma once

#include "common/stl_string.h"

extern STLString gProgramName;  // argv[0] exactly as invoked, path and all
extern STLString gKeyHex;       // the public key as hexadecimal text
extern STLString gKeyId;        // the key ID; empty when the key text has none
