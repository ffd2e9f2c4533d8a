// The private key file: created new with mode 0600, never over an existing
// file, and removed again unless the whole run succeeds. A signal that ends
// the process while the file is pending (Ctrl-C during a long generation)
// removes it too.
#pragma once

#include <cryptopp/secblock.h>

#include <stdexcept>
#include <string>

// A file operation failed; what() is the whole line, without the program name.
class KeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PendingKeyFile {
public:
    // Creates `path`; throws KeyFileError when it exists or cannot be made.
    explicit PendingKeyFile(const std::string& path);
    // Removes the file unless Keep was called.
    ~PendingKeyFile();
    PendingKeyFile(const PendingKeyFile&) = delete;
    PendingKeyFile& operator=(const PendingKeyFile&) = delete;

    // Writes `bytes` as the whole file, to the disk, and closes it; throws
    // KeyFileError when any step fails.
    void Write(const CryptoPP::SecByteBlock& bytes);
    void Keep();

private:
    std::string path_;
    int fd_;
    bool kept_ = false;
};
