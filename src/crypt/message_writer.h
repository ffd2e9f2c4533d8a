// The writer of the encrypted message, the program's one output; its layout
// is described in format/message_format.h.
#pragma once

#include <istream>
#include <ostream>

// Encrypts the whole of `input` for the key in gKeyHex and writes the message
// to `output` in one piece. On any failure writes one line to standard error,
// leaves `output` untouched and returns false.
bool EncryptMessage(std::istream& input, std::ostream& output);
