#include "posix/write_all.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A write that takes nothing and reports nothing would be tried for
        // ever.
        if (written == 0) return errno = EIO;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}
