// The private key file appears whole or not at all: the key is written to a
// new pending file (mode 0600) in the key file's folder, made durable, and
// only then linked to its name, which never replaces an existing file. A
// signal that ends the process on the way (Ctrl-C during a long generation,
// a CPU limit, a stray SIGUSR1) removes what was made; only SIGKILL can leave
// the pending file, never a partial key file.
#pragma once

#include <cryptopp/secblock.h>

#include <stdexcept>
#include <string>

#include "posix/pending_file.h"

// A file operation failed; what() is the whole line, without the program name.
class KeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws KeyFileError when `path` names an existing file or link: checked
// before the long generation, and again when the key file is linked.
void RefuseExistingKeyFile(const std::string& path);

class PendingKeyFile {
public:
    // Refuses an existing `path` and creates the pending file beside it;
    // throws KeyFileError.
    explicit PendingKeyFile(const std::string& path);
    // The pending file goes, and the key file unless Keep was called.
    ~PendingKeyFile() = default;
    PendingKeyFile(const PendingKeyFile&) = delete;
    PendingKeyFile& operator=(const PendingKeyFile&) = delete;

    // Writes `bytes` as the whole pending file, to the disk, and links it to
    // the key file's name; throws KeyFileError when any step fails.
    void Write(const CryptoPP::SecByteBlock& bytes);
    void Keep() { file_.Keep(); }

private:
    std::string path_;
    PendingFile file_;
};
