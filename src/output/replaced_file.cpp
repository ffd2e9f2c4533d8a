#include "output/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "posix/descriptor.h"
#include "posix/path_parts.h"
#include "posix/pending_file.h"
#include "posix/write_all.h"

namespace {

ReplaceResult Failed(ReplaceResult::Stage stage, int error) {
    ReplaceResult result;
    result.stage = stage;
    result.error = error;
    return result;
}

// A device or a pipe takes the bytes as it is; there is nothing to replace.
ReplaceResult WriteInPlace(const STLString& name, const char* data, size_t size) {
    const Descriptor file(open(name.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.IsOpen()) return Failed(ReplaceResult::kCreate, errno);
    if (const int error = WriteAll(file.get(), data, size)) return Failed(ReplaceResult::kWrite, error);
    return ReplaceResult();
}

// The path that is replaced: where the name's links lead.
bool ResolvedPath(const STLString& name, STLString& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr), &std::free);
    if (resolved == nullptr) return false;
    path = resolved.get();
    return true;
}

// Gives the new file the existing output's owner, group and mode. The owner
// first: changing it clears the set-user-ID and set-group-ID bits.
void TakeOver(int fd, const struct stat& existing) {
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0)
        static_cast<void>(fchown(fd, static_cast<uid_t>(-1), existing.st_gid));
    static_cast<void>(fchmod(fd, existing.st_mode & 07777));
}

// ".NAME.XXXXXX", NAME cut so that the whole is no longer than the longest
// name a folder takes: an output's name may already be that long.
std::string HiddenName(const std::string& name) {
    const std::string suffix = ".XXXXXX";
    const size_t room = static_cast<size_t>(NAME_MAX) - 1 - suffix.size();
    return "." + name.substr(0, room) + suffix;
}

}  // namespace

ReplaceResult ReplaceFileWith(const STLString& name, const char* data, size_t size) {
    struct stat existing;
    const bool exists = stat(name.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(name, data, size);
    STLString path = name;
    if (exists && !ResolvedPath(name, path)) return Failed(ReplaceResult::kCreate, errno);
    if (!exists) {
        const int error = errno;
        if (error != ENOENT) return Failed(ReplaceResult::kCreate, error);
        // A link that leads nowhere is not replaced by a file of its own.
        struct stat link;
        if (lstat(name.c_str(), &link) == 0) return Failed(ReplaceResult::kCreate, ENOENT);
    }
    // The new file, hidden beside the one it replaces; it holds the opened
    // text, so an interrupted run must not leave it behind.
    PendingFile file(Folder(path) + "/" + HiddenName(BaseName(path)), PendingFile::Naming::kFresh,
                     PendingFile::OnSignal::kRemove);
    if (const int error = file.CreateError()) return Failed(ReplaceResult::kCreate, error);
    if (exists) TakeOver(file.fd(), existing);
    if (const int error = file.Finish(data, size)) return Failed(ReplaceResult::kWrite, error);
    if (const int error = file.RenameTo(path)) return Failed(ReplaceResult::kCreate, error);
    return ReplaceResult();
}
