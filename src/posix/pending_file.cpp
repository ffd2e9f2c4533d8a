/*
 * Creates, fills and places a pending file while keeping two records in step: the flags the
 * destructor reads and the paths the signal handler reads. The order of calls is constructor,
 * Finish, then either LinkTo and Keep, or RenameTo. When removal on a signal was asked for, the
 * ending signals are held wherever names and records change together, so that the handler does not
 * meet a half-made change.
 */
#include "posix/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "posix/path_parts.h"
#include "posix/write_all.h"

namespace {

// An anonymous file in the folder of `name`, or -1 with errno set. Where the
// file system makes none, open reports EOPNOTSUPP (EISDIR before Linux 3.11).
int CreateAnonymous(const std::string& name) {
    return open(Folder(name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

int Create(std::string& name, PendingFile::Naming naming) {
    // mkostemp writes the chosen characters into `name`, which is how name_ comes to hold the real
    // path.
    if (naming == PendingFile::Naming::kFresh) return mkostemp(&name[0], O_CLOEXEC);
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// The name that links an open file, as /proc shows it.
std::string OpenFileName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

PendingFile::PendingFile(std::string name, Naming naming, OnSignal onSignal) : name_(std::move(name)) {
    const bool removedOnSignal = onSignal == OnSignal::kRemove;
    const EndingSignalsHeld held(removedOnSignal);
    if (naming == Naming::kAnonymous) {
        file_ = Descriptor(CreateAnonymous(name_));
        anonymous_ = file_.IsOpen();
    }
    // A named file stands in for an anonymous one only where the file system
    // makes none; any other failure is the creation's.
    if (!anonymous_ && (naming != Naming::kAnonymous || errno == EOPNOTSUPP || errno == EISDIR)) {
        file_ = Descriptor(Create(name_, naming));
        pendingExists_ = file_.IsOpen();
    }
    if (!file_.IsOpen()) {
        createError_ = errno;
        return;
    }
    if (!removedOnSignal) return;
    // Needed for an anonymous file too: LinkTo will give it a name to note.
    removal_.emplace();
    if (pendingExists_) removal_->Note(RemovalOnSignal::kPending, name_.c_str());
}

PendingFile::~PendingFile() {
    file_.Close();
    const EndingSignalsHeld held(removal_.has_value());
    if (pendingExists_) unlink(name_.c_str());
    if (!linkedKept_) unlink(linked_.c_str());
    // The old handlers return before `held` lets signals through, so one that arrived meanwhile
    // meets them after the unlinks.
    removal_.reset();
}

int PendingFile::Finish(const void* data, size_t size) {
    if (const int error = WriteAll(file_.get(), data, size)) return error;
    if (fsync(file_.get()) != 0) return errno;
    return anonymous_ ? 0 : file_.Close();
}

int PendingFile::LinkTo(const std::string& target) {
    const EndingSignalsHeld held(removal_.has_value());
    // The /proc entry is itself a symbolic link; AT_SYMLINK_FOLLOW links the open file behind it.
    const int linked = anonymous_ ? linkat(AT_FDCWD, OpenFileName(file_.get()).c_str(), AT_FDCWD,
                                           target.c_str(), AT_SYMLINK_FOLLOW)
                                  : link(name_.c_str(), target.c_str());
    // Nothing has changed yet, so the caller may try another target.
    if (linked != 0) return errno;
    linked_ = target;
    linkedKept_ = false;
    if (removal_) {
        removal_->Note(RemovalOnSignal::kLinked, linked_.c_str());
        removal_->Note(RemovalOnSignal::kPending, nullptr);
    }
    if (anonymous_) return file_.Close();
    unlink(name_.c_str());
    pendingExists_ = false;
    return 0;
}

void PendingFile::Keep() {
    const EndingSignalsHeld held(removal_.has_value());
    if (removal_) removal_->Note(RemovalOnSignal::kLinked, nullptr);
    linkedKept_ = true;
}

int PendingFile::RenameTo(const std::string& target) {
    if (anonymous_) return EINVAL;
    const EndingSignalsHeld held(removal_.has_value());
    if (rename(name_.c_str(), target.c_str()) != 0) return errno;
    if (removal_) removal_->Note(RemovalOnSignal::kPending, nullptr);
    // Otherwise the destructor would unlink a name this object no longer has a file at.
    pendingExists_ = false;
    return 0;
}
