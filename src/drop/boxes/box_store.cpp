#include "drop/boxes/box_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "common/globals.h"
#include "drop/answers/drop_texts.h"
#include "posix/folder_sync.h"
#include "posix/pending_file.h"

Answer BoxStoreFailure(const std::string& what, const std::string& path, int error) {
    std::cerr << gProgramName << ": cannot " << what << " '" << path << "': " << std::strerror(error)
              << std::endl;
    if (error == ENOSPC || error == EDQUOT) return Refusal(507, kNoRoom);
    return Refusal(500, kNotStored);
}

namespace {

// Returns 0, or the error of the failed change.
int ShareFolder(const std::string& path, std::optional<gid_t> group) {
    if (group && chown(path.c_str(), static_cast<uid_t>(-1), *group) != 0) return errno;
    return chmod(path.c_str(), group ? 02750 : 0750) == 0 ? 0 : errno;
}

// Writes `bytes` whole and flushed at `path`, which must not exist.
// Returns 0, or the error of the failed step.
int WriteBoxFile(const std::string& path, std::optional<gid_t> group, const std::string& bytes) {
    PendingFile file(path, PendingFile::Naming::kAnonymous);
    if (const int error = file.CreateError()) return error;
    if (group && fchown(file.fd(), static_cast<uid_t>(-1), *group) != 0) return errno;
    if (fchmod(file.fd(), 0640) != 0) return errno;
    if (const int error = file.Finish(bytes.data(), bytes.size())) return error;
    if (const int error = file.LinkTo(path)) return error;
    file.Keep();
    return 0;
}

}  // namespace

// A box holds no folders.
bool RemoveBoxFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    for (const std::string& name : names) unlink((path + "/" + name).c_str());
    if (rmdir(path.c_str()) == 0) return true;
    std::cerr << gProgramName << ": cannot remove '" << path << "': " << std::strerror(errno) << std::endl;
    return false;
}

namespace {

// The pending folder of a box being made, removed unless kept.
class PendingBox {
public:
    explicit PendingBox(const std::string& boxes) : path_(boxes + "/.pending-XXXXXX") {
        if (mkdtemp(&path_[0]) == nullptr) error_ = errno;
    }
    ~PendingBox() {
        if (error_ == 0 && !kept_) RemoveBoxFolder(path_);
    }
    PendingBox(const PendingBox&) = delete;
    PendingBox& operator=(const PendingBox&) = delete;
    int CreateError() const { return error_; }
    const std::string& path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    int error_ = 0;
    bool kept_ = false;
};

Answer FillBox(const PendingBox& pending, std::optional<gid_t> group, const BoxFields& box,
               const std::string& acknowledgement) {
    if (const int error = ShareFolder(pending.path(), group))
        return BoxStoreFailure("give the folder its mode", pending.path(), error);
    const std::pair<std::string, std::string> files[] = {
        {"read", box.readHash + "\n"},     {"token", box.tokenHash + "\n"}, {"key", box.wrappedKey},
        {"public", box.publicLine + "\n"}, {ReplyName(1), acknowledgement},
    };
    for (const auto& file : files) {
        const std::string path = pending.path() + "/" + file.first;
        if (const int error = WriteBoxFile(path, group, file.second))
            return BoxStoreFailure("write", path, error);
    }
    if (const int error = SyncFolder(pending.path()))
        return BoxStoreFailure("flush the folder", pending.path(), error);
    return Sent("", false);
}

}  // namespace

std::string BoxFolder(const std::string& stateDir, const std::string& id) {
    return BoxesFolder(stateDir) + "/" + (IsBoxId(id) ? id : std::string(32, '-'));
}

bool ReadBoxFile(const std::string& path, std::string& bytes, size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.clear();
    // In pieces, so that a small file costs no more than its size.
    char piece[4096];
    while (bytes.size() <= limit && file.read(piece, sizeof piece).gcount() > 0)
        bytes.append(piece, static_cast<size_t>(file.gcount()));
    return bytes.size() <= limit;
}

std::string StoredHash(const std::string& box, const char* name) {
    std::string stored;
    if (!ReadBoxFile(box + "/" + name, stored, 65) || stored.size() != 65) return std::string(64, 'x');
    return stored.substr(0, 64);
}

std::string ReplyName(long number) {
    return "reply-" + std::to_string(number);
}

std::string BoxesFolder(const std::string& stateDir) {
    return stateDir + "/boxes";
}

Answer CreateBox(const std::string& stateDir, std::optional<gid_t> group, const BoxFields& box,
                 const std::string& acknowledgement) {
    const std::string boxes = BoxesFolder(stateDir);
    const std::string target = boxes + "/" + box.id;
    if (mkdir(boxes.c_str(), 0750) != 0 && errno != EEXIST)
        return BoxStoreFailure("make the folder", boxes, errno);
    if (const int error = ShareFolder(boxes, group))
        return BoxStoreFailure("give the folder its mode", boxes, error);
    struct stat status;
    if (lstat(target.c_str(), &status) == 0) return Refusal(409, kBoxTaken);
    PendingBox pending(boxes);
    if (const int error = pending.CreateError()) return BoxStoreFailure("make a folder in", boxes, error);
    const Answer filled = FillBox(pending, group, box, acknowledgement);
    if (filled.status != 200) return filled;
    // Never replaces a box made meanwhile.
    if (renameat2(AT_FDCWD, pending.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return Refusal(409, kBoxTaken);
        return BoxStoreFailure("rename the box to", target, errno);
    }
    pending.Keep();
    if (const int error = SyncFolder(boxes)) {
        RemoveBox(stateDir, box.id);
        return BoxStoreFailure("flush the folder", boxes, error);
    }
    return filled;
}

bool RenewBox(const std::string& stateDir, const std::string& id) {
    const std::string box = BoxFolder(stateDir, id);
    if (utimensat(AT_FDCWD, box.c_str(), nullptr, 0) == 0) return true;
    std::cerr << gProgramName << ": cannot renew '" << box << "': " << std::strerror(errno) << std::endl;
    return false;
}

bool RemoveBox(const std::string& stateDir, const std::string& id) {
    const std::string boxes = BoxesFolder(stateDir);
    const std::string leaving = boxes + "/.removing-" + id;
    if (rename((boxes + "/" + id).c_str(), leaving.c_str()) != 0) {
        std::cerr << gProgramName << ": cannot remove '" << boxes << "/" << id
                  << "': " << std::strerror(errno) << std::endl;
        return false;
    }
    return RemoveBoxFolder(leaving);
}
