/*
 * Judges whether a folder can hold the drop's state and takes the lock that guards a file in it.
 * The two folder checks return a sentence to report, or "" when they find no fault; LockedState
 * runs the second before it opens its lock file and keeps the outcome in fault_.
 */
#include "drop/state/state_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The name of the user the drop runs as, or its number.
std::string ThisUser() {
    const uid_t uid = geteuid();
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

}  // namespace

std::string SetUpFolderFault(const std::string& dir) {
    const std::string named = "the state folder '" + dir + "'";
    struct stat status {};
    if (stat(dir.c_str(), &status) != 0)
        return errno == ENOENT ? named + " does not exist"
                               : named + " cannot be reached by user " + ThisUser() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return named + " is not a folder";
    // Creating and renaming files in a folder needs both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) return named + " cannot be written by user " + ThisUser();
    return "";
}

std::string SharedFolderFault(const std::string& dir) {
    struct stat status {};
    // A failed stat gives no fault here; in LockedState the open that follows reports a missing
    // folder.
    if (stat(dir.c_str(), &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    char mode[8];
    // A folder of mode 0775 is refused as "775", one of 1777 as "1777".
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(status.st_mode & 07777));
    return "'" + dir + "' may be written by others than its owner (mode " + mode +
           "): only the drop's user may write it";
}

LockedState::LockedState(const std::string& dir, const std::string& lockPath)
    : fault_(SharedFolderFault(dir)) {
    if (!fault_.empty()) return;
    // The lock is on a file of its own because replacing a state file by renaming would leave a
    // lock on the old one. LOCK_EX waits until the present holder lets go.
    lock_ = Descriptor(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_.IsOpen() || flock(lock_.get(), LOCK_EX) != 0)
        fault_ = "cannot lock '" + lockPath + "': " + std::strerror(errno);
}
