// The encrypted message: what the writer produces and the reader opens. Every
// line ends in a single line feed:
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
// fingerprinted and encrypted; the date stamp reuses the key and IV. The key
// block is as long as the RSA modulus.
#pragma once

#include <cstddef>

#include "common/build_config.h"

const char kBannerLine[] = "Scrivlet Encoder/Decoder Version: " SCRIVLET_VERSION;
const char kHostLinePrefix[] = "Available from ";
const char kKeyIdLinePrefix[] = "ID:";

// A line that begins with it opens a block; alone it closes the message.
const char kBlockMarker = '*';
// The line between the header blocks and the text block.
const char kHeaderEndLine[] = "**";

const size_t kBase64LineLength = 72;

const size_t kMessageKeySize = 16;
const size_t kIvSize = 16;
// Ciphertext stealing needs more than one cipher block.
const size_t kMinimumTextSize = 17;
const char kTextPadding = ' ';
// MD5 in hexadecimal.
const size_t kFingerprintDigits = 32;

// "dt=", a 64-bit value with its sign, ",": at most two cipher blocks.
const size_t kLongestDateCipherSize = 32;
const char kDateStampPrefix[] = "dt=";
const char kDateStampEnd = ',';
