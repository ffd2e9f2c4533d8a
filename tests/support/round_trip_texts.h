// Texts the round-trip suites send through the writer and the opener, and
// the text a message opens to.
#pragma once

#include <cstddef>
#include <string>

// The 256 byte values, in order.
std::string EveryByteValue();

// `size` bytes that differ from piece to piece and from line to line.
std::string Pattern(size_t size);

// The text as the writer pads it: spaces up to 17 bytes. Written out here
// rather than taken from the writer's constants, so that a changed constant
// shows as a failing round trip.
std::string Padded(std::string text);
