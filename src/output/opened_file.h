// A file descriptor owned for the length of a scope, and the output file of
// a command-line run: created when missing, emptied when present.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "common/stl_string.h"

class OpenedFile {
public:
    explicit OpenedFile(int fd) : fd_(fd) {}
    ~OpenedFile() {
        if (fd_ >= 0) close(fd_);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

inline int CreateOutputFile(const STLString& name) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
