// A box's folder under its lock (flock on the folder itself). Replies are
// stored under the exclusive lock; a box is read, and a follow-up delivered
// and the box renewed, under the shared one;
// expiry takes the exclusive lock before it takes a box away, so that a
// reply is never stored into a box on its way out (and then reported stored
// and lost), and a box is never read half removed. Whoever takes the lock
// after a box went finds that it is no longer at its name.
#pragma once

#include <sys/stat.h>

#include <string>

#include "posix/descriptor.h"

class LockedBox {
public:
    enum class Mode { kShared, kExclusive };

    // Opens the folder at `path` and waits for its lock.
    LockedBox(const std::string& path, Mode mode);

    // 0 when the lock is held and the folder is still at its path; ENOENT
    // when the box went meanwhile; else the errno value of the failed step.
    int Error() const { return error_; }
    int fd() const { return folder_.get(); }
    // The folder's status once locked: its modification time is the box's
    // last message or reply.
    const struct stat& status() const { return status_; }

private:
    Descriptor folder_;
    struct stat status_ {};
    int error_ = 0;
};
