// Writing every byte to a file descriptor, through short writes and
// interrupting signals.
#pragma once

#include <cstddef>

// Returns 0, or the errno value of the write that failed (errno holds it
// too); the bytes written before the failure stay written. A pipe whose
// reader is gone is a failure (EPIPE) only where SIGPIPE is ignored, as every
// program here ignores it.
int WriteAll(int fd, const void* data, size_t size);
