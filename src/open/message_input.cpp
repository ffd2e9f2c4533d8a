#include "open/message_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "crypt/huge_pages.h"
#include "format/first_message_end.h"
#include "format/message_error.h"

namespace {

// Reads of a stream go in steps of this, so that no more memory is touched
// than the input needs.
const size_t kStepSize = size_t{64} << 10;

// The bound, and how much room to take at once: a regular file's size is
// known, so it is read in one call, with one byte more to meet its end.
size_t Bound(int fd, size_t& firstReservation) {
    struct stat status;
    firstReservation = kStepSize;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return kMostStreamBytes;
    const auto size = static_cast<size_t>(status.st_size);
    firstReservation = size + 1;
    return std::max(size, kMostStreamBytes);
}

[[noreturn]] void ThrowTooLarge() {
    throw MessageError(StreamTooLargeLine());
}

}  // namespace

std::string StreamTooLargeLine() {
    return "the input runs past " + std::to_string(kMostStreamBytes >> 20) + " MiB (" +
           std::to_string(kMostStreamBytes) +
           " bytes) without the end of a message; a message that large opens only from a file";
}

STLString ReadMessageInput(int fd) {
    size_t want = 0;
    const size_t bound = Bound(fd, want);
    // A regular file's rest is asked for at once: a read returns at most
    // about 2 GiB, and a larger file goes on where it stopped.
    const size_t nextWant = want > kStepSize ? want : kStepSize;
    STLString input;
    FirstMessageEnd end;
    for (;;) {
        const size_t had = input.size();
        if (had > bound) ThrowTooLarge();
        want = std::min(std::max(want, kStepSize), bound + 1 - had);
        // Doubling keeps the copies of a growing stream linear in its size.
        if (had + want > input.capacity()) {
            input.reserve(std::max(had + want, 2 * input.capacity()));
            AdviseHugePages(input.data() + had, input.capacity() - had);
        }
        input.resize(had + want);
        const ssize_t got = read(fd, &input[had], want);
        if (got < 0 && errno == EINTR) {
            input.resize(had);
            continue;
        }
        if (got < 0) throw MessageError(std::string("failed to read the message: ") + std::strerror(errno));
        input.resize(had + static_cast<size_t>(got));
        if (got == 0) return input;
        const size_t messageEnd = end.Scan(input.data(), input.size());
        if (messageEnd != FirstMessageEnd::kNotYet) {
            input.resize(messageEnd);
            return input;
        }
        want = nextWant;
    }
}
