#include "crypt/random_pool.h"

#include <cryptopp/osrng.h>
#include <cryptopp/secblock.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "posix/descriptor.h"

namespace {

const unsigned int kSeedSize = 32;
const char kRandomDevice[] = "/dev/urandom";
// The system's non-blocking random device is character device 1, 9 on Linux.
const unsigned int kRandomDeviceMajor = 1;
const unsigned int kRandomDeviceMinor = 9;

// Whatever else lies at the device's path (a file, /dev/zero mounted over
// it) would give keys that others can know, so it is refused; the check is
// made on the descriptor that is read, so nothing can change between them.
void CheckIsRandomDevice(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) throw CryptoPP::OS_RNG_Err(std::string("stat ") + kRandomDevice);
    if (S_ISCHR(status.st_mode) && major(status.st_rdev) == kRandomDeviceMajor &&
        minor(status.st_rdev) == kRandomDeviceMinor)
        return;
    throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR,
                              std::string("OS_Rng: ") + kRandomDevice +
                                  " is not the system's random device (character device 1, 9)");
}

// The library's own device reader loops for ever when the device reports its
// end, so the seed is read here, with the library's exception and wording
// for a failed open or read. An end of the device is a failed read; it has no
// error number of its own, so it is reported as an I/O error.
void ReadSeed(CryptoPP::byte* seed, size_t size) {
    // Non-blocking, so that a pipe put in the device's place is refused
    // instead of waited on; the random device itself never blocks.
    const Descriptor device(open(kRandomDevice, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!device.IsOpen()) throw CryptoPP::OS_RNG_Err(std::string("open ") + kRandomDevice);
    CheckIsRandomDevice(device.get());
    while (size > 0) {
        const ssize_t got = read(device.get(), seed, size);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got == 0) errno = EIO;
        if (got <= 0) throw CryptoPP::OS_RNG_Err(std::string("read ") + kRandomDevice);
        seed += got;
        size -= static_cast<size_t>(got);
    }
}

void AddFourBytes(CryptoPP::RandomPool& pool, uint32_t value) {
    CryptoPP::byte bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    pool.IncorporateEntropy(bytes, sizeof bytes);
}

}  // namespace

// Seeds the pool as the library's auto-seeded pool does: 32 bytes from the
// non-blocking device stirred into a fresh pool.
std::unique_ptr<CryptoPP::RandomPool> CreateRandomPool() {
    CryptoPP::SecByteBlock seed(kSeedSize);
    ReadSeed(seed, seed.size());
    auto pool = std::make_unique<CryptoPP::RandomPool>();
    pool->IncorporateEntropy(seed, seed.size());
    AddClockEntropy(*pool);
    return pool;
}

void AddClockEntropy(CryptoPP::RandomPool& pool) {
    const pid_t pid = getpid();
    const std::time_t now = std::time(nullptr);
    const std::clock_t used = std::clock();
    AddFourBytes(pool, static_cast<uint32_t>(now));
    AddFourBytes(pool, static_cast<uint32_t>(pid));
    AddFourBytes(pool, static_cast<uint32_t>(used));
}
