// Base64 in lines of 72 characters, each ended by a line feed, the last line
// included: byte for byte what the crypto library's Base64Encoder writes with
// line breaks on at that length, at the speed of a table lookup per 12 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/stl_string.h"
#include "format/message_format.h"

// Input bytes that fill exactly one line.
const size_t kBase64LineBytes = kBase64LineLength / 4 * 3;

// Length of what AppendBase64Lines writes for `size` input bytes.
size_t Base64LinesSize(size_t size);

// Appends `size` bytes as a complete base64 block: whole lines, then the
// last line with its padding. A piece whose size is a multiple of
// kBase64LineBytes ends exactly at a line end, so consecutive such pieces
// followed by any last piece read as one block.
void AppendBase64Lines(const uint8_t* data, size_t size, STLString& out);
