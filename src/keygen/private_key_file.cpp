/*
 * Writes a private key under a temporary name, then links it to its final name, so that name never
 * shows a partial key. The constructor creates the temporary file, Write fills, syncs and links
 * it, and the destructor removes the temporary name, and the final one too unless Keep came first.
 * Two globals tell a signal handler which names to remove, and signals are held back wherever the
 * files and those globals change together.
 */
#include "keygen/private_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keygen/write_all.h"

namespace {

// Every signal whose default action ends the process and that a handler can
// catch, except SIGPIPE (ignored) and SIGXFSZ (ignored, so that a file size
// limit shows as a failed write).
const int kCleanupSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                               SIGVTALRM, SIGPROF, SIGXCPU, SIGTRAP, SIGSYS,  SIGPOLL};

// What the process has made, for the signal handler.
const char* volatile gTemporaryPath = nullptr;
// Both pointers lead into strings of the live PendingKeyFile, so those strings must not change
// while noted here, and only one such object can be covered at a time.
const char* volatile gLinkedPath = nullptr;

void RemovePendingAndResignal(int signal) {
    if (gTemporaryPath != nullptr) unlink(gTemporaryPath);
    if (gLinkedPath != nullptr) unlink(gLinkedPath);
    // With the default action restored, the raised signal ends the process as if it had never been
    // caught, so the parent sees the true cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SetCleanupHandlers(void (*handler)(int)) {
    for (const int signal : kCleanupSignals) std::signal(signal, handler);
}

// Holds the cleanup signals back while a file is made and noted for the
// handler: one arriving in between would leave the file.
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

// "keys/a" gives "keys", "/a" gives "/" and a bare "a" gives ".".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void RefuseExistingKeyFile(const std::string& path) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) throw Failure("create", path, EEXIST);
}

PendingKeyFile::PendingKeyFile(const std::string& path) : path_(path) {
    RefuseExistingKeyFile(path);
    if (path.empty() || path.back() == '/') throw Failure("create", path_, path.empty() ? ENOENT : EISDIR);
    temporaryPath_ = Folder(path) + "/.scrivlet-keygen-XXXXXX";
    const CleanupSignalsHeld held;
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
    std::vector<char> name(temporaryPath_.begin(), temporaryPath_.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) throw Failure("create", path_, errno);
    // The final name must be stored before c_str() is noted, as the assignment may move the
    // string's buffer.
    temporaryPath_ = name.data();
    gTemporaryPath = temporaryPath_.c_str();
    SetCleanupHandlers(RemovePendingAndResignal);
}

PendingKeyFile::~PendingKeyFile() {
    if (fd_ >= 0) close(fd_);
    // Signals stay held until the body ends. One that arrives meanwhile then meets the default
    // action, with the files already gone and no handler left to read pointers into dying strings.
    const CleanupSignalsHeld held;
    unlink(temporaryPath_.c_str());
    if (linked_ && !kept_) unlink(path_.c_str());
    SetCleanupHandlers(SIG_DFL);
    gTemporaryPath = nullptr;
    gLinkedPath = nullptr;
}

void PendingKeyFile::Write(const CryptoPP::SecByteBlock& bytes) {
    if (const int error = WriteAll(fd_, bytes, bytes.size())) throw Failure("write", path_, error);
    // The bytes must reach the disk before the link gives them the final name.
    if (fsync(fd_) != 0) throw Failure("write", path_, errno);
    const int fd = fd_;
    // Cleared before close, so that the destructor does not close the same number again when close
    // reports an error.
    fd_ = -1;
    if (close(fd) != 0) throw Failure("write", path_, errno);
    const CleanupSignalsHeld held;
    // link fails with EEXIST rather than replace a file that appeared since the constructor's
    // check.
    if (link(temporaryPath_.c_str(), path_.c_str()) != 0) throw Failure("create", path_, errno);
    linked_ = true;
    gLinkedPath = path_.c_str();
}

void PendingKeyFile::Keep() {
    kept_ = true;
    gLinkedPath = nullptr;
}
