// The text block's encryption: AES-128 in CBC mode with ciphertext stealing,
// the last two blocks always exchanged, done by the crypto library's own mode
// object over whole runs of blocks instead of 16 bytes per filter call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/stl_string.h"
#include "format/message_format.h"

// Every piece but the last is a whole number of base64 lines and of cipher
// blocks long, so the pieces can be encoded one by one.
const size_t kTextPieceAlignment = 432;
const size_t kTextPieceSize = 76 * kTextPieceAlignment;

using CipherPieceSink = std::function<void(const uint8_t* piece, size_t size)>;

// Encrypts `size` (at least kMinimumTextSize) bytes under `key` and `iv` and
// hands the ciphertext, exactly `size` bytes, to `takePiece` in order.
void EncryptTextInPieces(const uint8_t* text, size_t size, const uint8_t* key, const uint8_t* iv,
                         const CipherPieceSink& takePiece);

// Appends the base64 lines of the text's ciphertext to `message`.
void AppendTextBlock(const STLString& text, const uint8_t* key, const uint8_t* iv, STLString& message);
