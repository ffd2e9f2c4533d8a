#include "drop/boxes/box_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

LockedBox::LockedBox(const std::string& path, Mode mode)
    : folder_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (!folder_.IsOpen()) {
        error_ = errno;
        return;
    }
    int locked;
    do {
        locked = flock(folder_.get(), mode == Mode::kShared ? LOCK_SH : LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 || fstat(folder_.get(), &status_) != 0) {
        error_ = errno;
        return;
    }
    // Expiry renames a box away under the lock: the name now holds no box,
    // or one made afresh with the same ID, which this lock does not cover.
    struct stat named;
    if (lstat(path.c_str(), &named) != 0 || named.st_ino != status_.st_ino || named.st_dev != status_.st_dev)
        error_ = ENOENT;
}
