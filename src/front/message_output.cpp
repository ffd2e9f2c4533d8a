/*
 * Passes a stream's bytes directly to a descriptor and remembers a regular file's starting length,
 * so that a failed message can be cut off.
 */
#include "front/message_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

MessageOutput::MessageOutput(int fd) : fd_(fd), buffer_(fd), stream_(&buffer_) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        regular_ = true;
        length_ = status.st_size;
    }
}

bool MessageOutput::CutBack() const {
    return regular_ && ftruncate(fd_, length_) == 0;
}

MessageOutput::Buffer::int_type MessageOutput::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize MessageOutput::Buffer::xsputn(const char* data, std::streamsize size) {
    std::streamsize done = 0;
    // A write may take just part of the bytes, so each round goes on from `done`. An interrupted
    // call is repeated; another error, or zero, ends the loop with a short count, which the stream
    // reports as a failure.
    while (done < size) {
        const ssize_t written = write(fd_, data + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += written;
    }
    return done;
}
