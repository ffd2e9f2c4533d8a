/*
 * Reads a state file up to a byte limit and replaces one by way of a fresh file beside it. Both
 * turn a failed call into an error number and a reason through Fault, and neither takes the lock
 * itself.
 */
#include "drop/state/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/descriptor.h"
#include "posix/pending_file.h"

namespace {

int Fault(const std::string& what, const std::string& path, int error, std::string& reason) {
    reason = "cannot " + what + " '" + path + "': " + std::strerror(error);
    return error;
}

}  // namespace

int ReadStateFile(const std::string& path, size_t limit, std::string& text, std::string& reason) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A missing file is no fault: `text` stays as the caller passed it. A symbolic link at the
    // name makes open fail through O_NOFOLLOW.
    if (!file.IsOpen()) return errno == ENOENT ? 0 : Fault("read", path, errno, reason);
    char chunk[65536];
    while (text.size() < limit) {
        // The smaller size keeps `text` from growing past `limit`; whatever follows is left out
        // without an error.
        const ssize_t got = read(file.get(), chunk, std::min(sizeof chunk, limit - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fault("read", path, errno, reason);
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    return 0;
}

int ReplaceStateFile(const std::string& path, const std::string& text, std::string& reason) {
    const std::string fresh = path + ".new";
    // unlink never follows a link; the pending file is then made anew.
    if (unlink(fresh.c_str()) != 0 && errno != ENOENT) return Fault("remove", fresh, errno, reason);
    PendingFile file(fresh, PendingFile::Naming::kExact);
    // The file at `path` is not touched until RenameTo, so a failed write leaves the old content
    // in place.
    int error = file.CreateError();
    if (error == 0) error = file.Finish(text.data(), text.size());
    if (error != 0) return Fault("write", fresh, error, reason);
    error = file.RenameTo(path);
    return error == 0 ? 0 : Fault("replace", path, error, reason);
}
