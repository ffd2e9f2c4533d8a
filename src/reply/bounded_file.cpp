/*
 * Reads from a descriptor in chunks until end of file or until the bound is passed. A BoundedRead
 * starts as not ok, and only end of file within the bound changes that.
 */
#include "reply/bounded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/descriptor.h"

namespace {

BoundedRead Failed(int error) {
    BoundedRead read;
    read.error = std::strerror(error);
    return read;
}

}  // namespace

BoundedRead ReadBounded(const std::string& path, size_t most) {
    Descriptor owned;
    int fd = STDIN_FILENO;
    if (path != "-") {
        owned = Descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!owned.IsOpen()) return Failed(errno);
        fd = owned.get();
    }
    BoundedRead read;
    char chunk[65536];
    // One byte past the bound tells a file that is too large.
    while (read.bytes.size() <= most) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failed(errno);
        if (got == 0) {
            read.ok = true;
            return read;
        }
        // A chunk is added whole, so bytes may pass the bound by up to 65536 before the loop ends.
        read.bytes.append(chunk, static_cast<size_t>(got));
    }
    read.bytes.clear();
    return read;
}
