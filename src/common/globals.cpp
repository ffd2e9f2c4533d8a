#include "common/globals.h"

// Defined together, in this order, so they are constructed in this order and
// destroyed in the reverse one.
STLString gProgramName;
STLString gKeyHex;
STLString gKeyId;
