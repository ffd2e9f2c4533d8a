// Reads the text to encrypt: the whole input stream, whatever its bytes.
#pragma once

#include <istream>

#include "common/stl_string.h"

// Reads `input` to its end into a string that holds at least `minimumSize`
// bytes without growing. When the stream can tell how much is left (a
// regular file, a string stream), that much is read in one call. A stream
// that stops with an error rather than at its end raises the crypto
// library's FileStore::ReadErr, as its FileSource does.
STLString ReadWholeStream(std::istream& input, size_t minimumSize);
