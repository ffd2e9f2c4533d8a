#include "output/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "output/opened_file.h"

namespace {

ReplaceResult Failed(ReplaceResult::Stage stage, int error) {
    ReplaceResult result;
    result.stage = stage;
    result.error = error;
    return result;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A device or a pipe takes the bytes as it is; there is nothing to replace.
ReplaceResult WriteInPlace(const STLString& name, const char* data, size_t size) {
    const OpenedFile file(open(name.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.fd() < 0) return Failed(ReplaceResult::kCreate, errno);
    if (!WriteAll(file.fd(), data, size)) return Failed(ReplaceResult::kWrite, errno);
    return ReplaceResult();
}

// The path that is replaced: where the name's links lead.
bool ResolvedPath(const STLString& name, STLString& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr), &std::free);
    if (resolved == nullptr) return false;
    path = resolved.get();
    return true;
}

STLString Folder(const STLString& path) {
    const size_t slash = path.rfind('/');
    if (slash == STLString::npos) return ".";
    return slash == 0 ? STLString("/") : STLString(path.substr(0, slash));
}

STLString BaseName(const STLString& path) {
    const size_t slash = path.rfind('/');
    return slash == STLString::npos ? path : STLString(path.substr(slash + 1));
}

// The new file, hidden beside the one it replaces; removed unless it was
// renamed into place.
class NewFile {
public:
    explicit NewFile(const STLString& path) : name_(Folder(path) + "/." + BaseName(path) + ".XXXXXX") {
        fd_ = mkostemp(&name_[0], O_CLOEXEC);
        created_ = fd_ >= 0;
    }
    ~NewFile() {
        if (fd_ >= 0) close(fd_);
        if (created_ && !renamed_) unlink(name_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_; }

    // Gives the file the existing output's owner, group and mode. The owner
    // first: changing it clears the set-user-ID and set-group-ID bits.
    void TakeOver(const struct stat& existing) const {
        if (fchown(fd_, existing.st_uid, existing.st_gid) != 0)
            static_cast<void>(fchown(fd_, static_cast<uid_t>(-1), existing.st_gid));
        static_cast<void>(fchmod(fd_, existing.st_mode & 07777));
    }

    bool Finish() {
        const int fd = fd_;
        fd_ = -1;
        return fsync(fd) == 0 && close(fd) == 0;
    }

    bool RenameTo(const STLString& path) {
        renamed_ = rename(name_.c_str(), path.c_str()) == 0;
        return renamed_;
    }

private:
    STLString name_;
    int fd_;
    bool created_;
    bool renamed_ = false;
};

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
    NewFile file(path);
    if (file.fd() < 0) return Failed(ReplaceResult::kCreate, errno);
    if (exists) file.TakeOver(existing);
    if (!WriteAll(file.fd(), data, size)) return Failed(ReplaceResult::kWrite, errno);
    if (!file.Finish()) return Failed(ReplaceResult::kWrite, errno);
    if (!file.RenameTo(path)) return Failed(ReplaceResult::kCreate, errno);
    return ReplaceResult();
}
