#include "posix/descriptor.h"

#include <unistd.h>

#include <cerrno>

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// The descriptor is gone after close whatever it returns, so it is never
// closed twice, even after EINTR.
int Descriptor::Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 ? 0 : errno;
}
