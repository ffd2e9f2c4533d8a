#include "crypt/text_cipher.h"

#include <cryptopp/modes.h>
#include <cryptopp/rijndael.h>

#include <algorithm>
#include <memory>

#include "crypt/base64_lines.h"

namespace {

const size_t kBlockSize = 16;

// The mode steals from the last full block, so its last call gets between
// kMinimumTextSize and kMinimumTextSize + 15 bytes: everything before that
// goes through as whole blocks.
size_t WholeBlocksBeforeTail(size_t size) {
    return (size - kMinimumTextSize) / kBlockSize * kBlockSize;
}

}  // namespace

void EncryptTextInPieces(const uint8_t* text, size_t size, const uint8_t* key, const uint8_t* iv,
                         const CipherPieceSink& takePiece) {
    CryptoPP::CBC_CTS_Mode<CryptoPP::Rijndael>::Encryption mode(key, kMessageKeySize, iv);
    const size_t wholeBlocks = WholeBlocksBeforeTail(size);
    // Left uninitialised and no larger than the text needs: every page a
    // short-lived process touches costs it a fault.
    const size_t pieceSize = std::min(wholeBlocks, kTextPieceSize) + kMinimumTextSize + kBlockSize;
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[pieceSize]);
    size_t done = 0;
    for (; wholeBlocks - done >= kTextPieceSize; done += kTextPieceSize) {
        mode.ProcessData(piece.get(), text + done, kTextPieceSize);
        takePiece(piece.get(), kTextPieceSize);
    }
    const size_t rest = wholeBlocks - done;
    if (rest > 0) mode.ProcessData(piece.get(), text + done, rest);
    const size_t tail = size - wholeBlocks;
    mode.ProcessLastBlock(piece.get() + rest, tail, text + wholeBlocks, tail);
    takePiece(piece.get(), rest + tail);
}

void AppendTextBlock(const STLString& text, const uint8_t* key, const uint8_t* iv, STLString& message) {
    EncryptTextInPieces(
        reinterpret_cast<const uint8_t*>(text.data()), text.size(), key, iv,
        [&message](const uint8_t* piece, size_t size) { AppendBase64Lines(piece, size, message); });
}
