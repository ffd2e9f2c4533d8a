#include "keygen/kernel_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

// A call returns at most 32 MiB, and fewer bytes when a signal comes.
void KernelRandom::GenerateBlock(CryptoPP::byte* output, size_t size) {
    while (size > 0) {
        const ssize_t got = getrandom(output, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw KernelRandomError(std::strerror(errno));
        output += got;
        size -= static_cast<size_t>(got);
    }
}
