// The encrypted message, the program's one output. Every line ends in a
// single line feed:
//
//   Scrivlet Encoder/Decoder Version: 1.6
//   Available from <distribution host>
//   ID:<key ID>
//   <empty line>
//   *<base64 of the RSA-OAEP(SHA-1) ciphertext of the 16-byte message key>
//   *<base64 of the 16-byte IV>
//   **
//   <base64 of the AES-128 CBC ciphertext-stealing ciphertext of the text>
//   *<MD5 of the text, 32 upper-case hex digits>
//   *<base64 of the AES-128 CBC (PKCS #7) ciphertext of "dt=<seconds>,">
//   *
//
// Base64 lines hold 72 characters, the "*" that opens a block not counted.
// The text is padded with spaces to at least 17 bytes before it is
// fingerprinted and encrypted; the date stamp reuses the key and IV.
#pragma once

#include <istream>
#include <ostream>

// Encrypts the whole of `input` for the key in gKeyHex and writes the message
// to `output` in one piece. On any failure writes one line to standard error,
// leaves `output` untouched and returns false.
bool EncryptMessage(std::istream& input, std::ostream& output);
