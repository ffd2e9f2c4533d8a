/*
 * Puts a message into a maildir as one new file that shows up in new whole or not at all.
 * DeliverToMaildir makes the folders, writes and flushes the message under a fresh name in tmp,
 * links it into new and flushes that folder too. WriteWhole and SyncFolder return an errno value,
 * 0 for success, which Failed turns into the logged line and the answer. A name already taken, in
 * tmp or in new, starts another attempt with a new one.
 */
#include "drop/maildir_delivery.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "drop/drop_texts.h"

namespace {

// Tries before giving up on finding an unused name in new.
const int kNameTries = 8;

Answer Failed(const std::string& what, const std::string& path, int error) {
    std::cerr << gProgramName << ": cannot " << what << " '" << path << "': " << std::strerror(error)
              << std::endl;
    // A full disk or a used-up quota answers 507; any other error answers 500.
    if (error == ENOSPC || error == EDQUOT) return Refusal(507, kNoRoom);
    return Refusal(500, kNotStored);
}

// The maildir convention keeps "/" and ":" out of the host part.
std::string HostPart() {
    // The buffer starts as zeros and its last byte is not offered to gethostname, so a cut-off
    // name still ends in a null.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    std::string part;
    for (const char* c = host; *c != '\0'; ++c) {
        if (*c == '/') {
            part += "\\057";
        } else if (*c == ':') {
            part += "\\072";
        } else {
            part += *c;
        }
    }
    return part;
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0750) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of 0 bytes sets no errno; without EIO here WriteWhole could return 0, which
            // means success.
            if (wrote == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Writes and flushes the whole message to `path`; on failure removes it
// and returns the error.
int WriteWhole(const std::string& path, const std::string& message) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0) return errno;
    int error = 0;
    // The umask cuts the mode given to open, 0640 under 077 giving 0600, so fchmod sets it again.
    // The chain stops at the first failure, whose errno is kept.
    if (fchmod(fd, 0640) != 0 || !WriteAll(fd, message) || fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) unlink(path.c_str());
    return error;
}

// Flushes the folder entry of a linked file.
int SyncFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace

std::string UniqueMaildirName() {
    timeval now{};
    gettimeofday(&now, nullptr);
    unsigned long long random = 0;
    while (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    }
    char name[96];
    // With 1700000000 seconds, 42 microseconds and process 7 the name starts
    // 1700000000.M000042P7R, then come 16 hex digits.
    std::snprintf(name, sizeof name, "%lld.M%06ldP%ldR%016llx.", static_cast<long long>(now.tv_sec),
                  static_cast<long>(now.tv_usec), static_cast<long>(getpid()), random);
    return name + HostPart();
}

Answer DeliverToMaildir(const std::string& dir, const std::string& message) {
    for (const char* sub : {"", "/tmp", "/new", "/cur"}) {
        if (!MakeFolder(dir + sub)) return Failed("make the folder", dir + sub, errno);
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = UniqueMaildirName();
        const std::string staged = dir + "/tmp/" + name;
        const std::string delivered = dir + "/new/" + name;
        const int written = WriteWhole(staged, message);
        if (written == EEXIST) continue;
        if (written != 0) return Failed("write", staged, written);
        // link refuses a name that is taken, where rename would replace it.
        const int linked = link(staged.c_str(), delivered.c_str()) == 0 ? 0 : errno;
        // The staged name goes whether or not link worked; the error is already in linked, as
        // unlink may overwrite errno.
        unlink(staged.c_str());
        if (linked == EEXIST) continue;
        if (linked != 0) return Failed("move the message to", delivered, linked);
        const int synced = SyncFolder(dir + "/new");
        if (synced != 0) {
            // A refusal must not leave the message behind in new, or a sender who tries again
            // would deliver it twice.
            unlink(delivered.c_str());
            return Failed("flush the folder", dir + "/new", synced);
        }
        return Sent(message, "", false);
    }
    return Failed("find an unused name in", dir + "/new", EEXIST);
}
