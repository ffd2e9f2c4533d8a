// Strict base64 for the message's blocks: only the 64 characters of the
// alphabet, "=" padding only at the very end of a block, and no set bit
// beyond the last byte, so that a block decodes only if it reads exactly as
// the writer wrote it.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the `size` characters at `in` (a multiple of 4) to `out`, which may
// be `in` itself: every 4 characters become at most 3 bytes, written no
// further than they were read. `last` allows padding in the final group.
// Returns the byte count, or kNotBase64 when a character, the padding or the
// length is wrong.
size_t DecodeBase64Line(const char* in, size_t size, bool last, uint8_t* out);

const size_t kNotBase64 = static_cast<size_t>(-1);
