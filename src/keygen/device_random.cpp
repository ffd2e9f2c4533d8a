#include "keygen/device_random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char DeviceRandom::kPath[] = "/dev/urandom";

DeviceRandom::DeviceRandom() : fd_(open(kPath, O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw RandomDeviceError(std::strerror(errno));
}

DeviceRandom::~DeviceRandom() {
    close(fd_);
}

// The device is read here rather than by the library's own reader, which
// loops for ever once the device reports its end.
void DeviceRandom::GenerateBlock(CryptoPP::byte* output, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd_, output, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) throw RandomDeviceError(std::strerror(errno));
        if (got == 0) throw RandomDeviceError("it ended before delivering enough bytes");
        output += got;
        size -= static_cast<size_t>(got);
    }
}
