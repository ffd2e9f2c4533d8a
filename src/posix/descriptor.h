// An open file descriptor with one owner, which closes it when it goes.
#pragma once

class Descriptor {
public:
    Descriptor() = default;
    // Takes `fd` as it is: a negative one (a failed open) owns nothing.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Closes it before its owner goes, for a caller that needs the result:
    // some file systems report a failed write only here, and a pipe's
    // reader sees its end only once the last writer is closed. Returns 0,
    // or the errno value of the failed close.
    int Close();

private:
    int fd_ = -1;
};
