// A file that appears at its name whole or not at all. Its bytes go first to
// a pending file, created exclusively with mode 0600 so that no other user
// reads them while they are written; only once every byte is written and
// flushed to the disk is the pending file put at the name: linked, which
// never replaces an existing file, or renamed, which replaces one in a single
// step, so that a reader finds the old bytes or the new ones, never a
// mixture. Whatever was made and not put in place goes with the PendingFile:
// after a failure, on an early return, and, when asked, when a signal ends
// the process (posix/removal_on_signal.h).
//
// An anonymous pending file (Linux's O_TMPFILE) has no name until it is
// linked: a process killed while it writes, even by SIGKILL, leaves nothing,
// for the file goes with its last descriptor. On a file system that makes no
// such files (NFS, for one) it is made at its exact name instead, and there a
// SIGKILL leaves it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "posix/descriptor.h"
#include "posix/removal_on_signal.h"

class PendingFile {
public:
    enum class Naming {
        kExact,      // the pending file is `name`, which must not exist
        kFresh,      // the "XXXXXX" that ends `name` become characters no file's name has there
        kAnonymous,  // no name, in the folder of `name`; where none can be made, as kExact
    };
    enum class OnSignal { kLeave, kRemove };

    // Creates the pending file; CreateError tells whether it was made.
    PendingFile(std::string name, Naming naming, OnSignal onSignal = OnSignal::kLeave);
    // Removes the pending file if it is still there, and a linked name that
    // was not kept.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // 0, or the errno value of the failed creation (EEXIST for an exact name
    // that is taken).
    int CreateError() const { return createError_; }
    // Open from the creation until Finish (an anonymous file's until LinkTo),
    // for the caller to set the file's owner and mode.
    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }

    // Writes the `size` bytes at `data` as the whole file, flushes them to the
    // disk and closes it (an anonymous file stays open, for it would go).
    // Returns 0, or the errno value of the failed step.
    int Finish(const void* data, size_t size);

    // After Finish: links the file at `target`, which is never replaced
    // (EEXIST), and removes the pending name (closes an anonymous file). The
    // target stays only once Keep is called, so that a step after the link
    // can still fail the whole. Returns 0, or the errno value of the failed
    // link or close.
    int LinkTo(const std::string& target);
    void Keep();

    // After Finish, for a file with a name (EINVAL for an anonymous one):
    // renames the file over `target`. Returns 0, or the errno value of the
    // failed rename.
    int RenameTo(const std::string& target);

private:
    std::string name_;
    Descriptor file_;
    int createError_ = 0;
    bool pendingExists_ = false;
    bool anonymous_ = false;
    std::string linked_;
    bool linkedKept_ = true;
    std::optional<RemovalOnSignal> removal_;
};
