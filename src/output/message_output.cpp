/*
 * Passes each stream write straight to the descriptor and records, at the first one, what CutBack
 * needs to restore a regular file.
 */
#include "output/message_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "posix/write_all.h"

bool MessageOutput::Buffer::CutBack() const {
    return writing_ && regular_ && ftruncate(fd_, length_) == 0;
}

MessageOutput::Buffer::int_type MessageOutput::Buffer::overflow(int_type c) {
    // With no buffer there is nothing to flush, so eof counts as success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize MessageOutput::Buffer::xsputn(const char* data, std::streamsize size) {
    if (!writing_) {
        writing_ = true;
        struct stat status;
        // When fstat fails, regular_ stays false and CutBack changes nothing.
        if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
            regular_ = true;
            length_ = status.st_size;
        }
    }
    // Any count short of `size` fails the stream; errno tells why.
    return WriteAll(fd_, data, static_cast<size_t>(size)) == 0 ? size : 0;
}
