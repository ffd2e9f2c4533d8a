#include "keygen/private_key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "keygen/write_all.h"

namespace {

const int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The one pending file of the process, for the signal handler.
const char* volatile gPendingPath = nullptr;

void RemovePendingAndResignal(int signal) {
    if (gPendingPath != nullptr) unlink(gPendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SetCleanupHandlers(void (*handler)(int)) {
    for (const int signal : kCleanupSignals) std::signal(signal, handler);
}

// Holds the cleanup signals back while the file is created and the handlers
// are set: one arriving in between would end the process and leave the file.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kCleanupSignals) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~CleanupSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

KeyFileError Failure(const std::string& what, const std::string& path, int error) {
    return KeyFileError("cannot " + what + " private key file '" + path + "': " + std::strerror(error));
}

}  // namespace

PendingKeyFile::PendingKeyFile(const std::string& path) : path_(path) {
    const CleanupSignalsHeld held;
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw Failure("create", path_, errno);
    gPendingPath = path_.c_str();
    SetCleanupHandlers(RemovePendingAndResignal);
}

PendingKeyFile::~PendingKeyFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(path_.c_str());
    SetCleanupHandlers(SIG_DFL);
    gPendingPath = nullptr;
}

void PendingKeyFile::Write(const CryptoPP::SecByteBlock& bytes) {
    if (const int error = WriteAll(fd_, bytes, bytes.size())) throw Failure("write", path_, error);
    if (fsync(fd_) != 0) throw Failure("write", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw Failure("write", path_, errno);
}

void PendingKeyFile::Keep() {
    kept_ = true;
}
