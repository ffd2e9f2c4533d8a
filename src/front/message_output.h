// Where command-line mode writes the message: a file descriptor, written with
// no buffer in between, so that after a failed write nothing is left to go
// out later. On a full disk the system takes part of a write; a regular file
// is then cut back to the length it had, so no partial message remains that
// a reader could take for a whole one. Pipes and terminals keep what they
// were given.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <streambuf>

class MessageOutput {
public:
    // Records whether `fd` is a regular file, and its length; `fd` stays the
    // caller's.
    explicit MessageOutput(int fd);
    MessageOutput(const MessageOutput&) = delete;
    MessageOutput& operator=(const MessageOutput&) = delete;

    std::ostream& Stream() { return stream_; }

    // Cuts a regular file back to its recorded length; true when it has it.
    bool CutBack() const;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd) : fd_(fd) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize size) override;

    private:
        int fd_;
    };

    int fd_;
    bool regular_ = false;
    off_t length_ = 0;
    Buffer buffer_;
    std::ostream stream_;
};
