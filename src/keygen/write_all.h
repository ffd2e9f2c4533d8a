// Writes every byte to a file descriptor, through short writes and signals.
#pragma once

#include <cstddef>

// Returns 0, or the error number of the write that failed.
int WriteAll(int fd, const void* bytes, size_t size);
