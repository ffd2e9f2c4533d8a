// Where command-line mode writes the message: a file descriptor, written with
// no buffer in between, so that after a failed write nothing is left to go
// out later. On a full disk the system takes part of a write; a regular file
// is then cut back to the length it had when the message began, so no
// partial message remains that a reader could take for a whole one. Pipes
// and terminals keep what they were given.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <streambuf>

class MessageOutput {
public:
    // `fd` stays the caller's.
    explicit MessageOutput(int fd) : buffer_(fd), stream_(&buffer_) {}
    MessageOutput(const MessageOutput&) = delete;
    MessageOutput& operator=(const MessageOutput&) = delete;

    std::ostream& Stream() { return stream_; }

    // After a failure: cuts a regular file back to the length it had before
    // the first byte was written. True when it has that length again.
    bool CutBack() const { return buffer_.CutBack(); }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd) : fd_(fd) {}
        bool CutBack() const;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize size) override;

    private:
        int fd_;
        // Known from the first write on: the length is taken as late as
        // possible, so that others' appends before it are never cut.
        bool writing_ = false;
        bool regular_ = false;
        off_t length_ = 0;
    };

    Buffer buffer_;
    std::ostream stream_;
};
