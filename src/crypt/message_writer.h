// The writer of the encrypted message, the program's one output; its layout
// is described in format/message_format.h.
#pragma once

#include <istream>
#include <ostream>
#include <string>

// Encrypts the whole of `input` for the key in `keyHex` (a key line's hex,
// keyline/key_line.h) and writes the message, which carries `keyId`, to
// `output` in one piece. On any failure writes one line to standard error,
// leaves `output` untouched and returns false.
bool WriteMessage(std::istream& input, std::ostream& output, const std::string& keyHex,
                  const std::string& keyId);

// WriteMessage for the key that the writer's key text left in gKeyHex and
// gKeyId (crypt/key_text.h).
bool EncryptMessage(std::istream& input, std::ostream& output);
