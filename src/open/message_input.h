// Reads the input that holds the message, up to the end of its first
// message and no further, within a bound. A regular file is read up to its
// size (at least up to the bound): its owner chose it and it ends. Anything
// else (a pipe, a terminal, a device) is read up to 16 MiB, ten times the
// largest message a 1 MiB form makes even when quoted in a mail, and room for
// messages of command-line texts up to about 11 MiB; a larger message is
// opened from a file.
#pragma once

#include <cstddef>
#include <string>

#include "common/stl_string.h"

const size_t kMostStreamBytes = size_t{16} << 20;

// Why a stream is not read past the bound, without the program name.
std::string StreamTooLargeLine();

// Reads `fd` up to the closing line of the first message, or to its end.
// Throws MessageError with the line a person reads when the read fails or
// the bound is passed without the end of a message.
STLString ReadMessageInput(int fd);
