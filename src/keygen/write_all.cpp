/*
 * Calls write(2) until all bytes are out or a write fails.
 */
#include "keygen/write_all.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}
