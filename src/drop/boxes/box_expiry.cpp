#include "drop/boxes/box_expiry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <set>

#include "drop/boxes/box_fields.h"
#include "drop/boxes/box_lock.h"
#include "drop/boxes/box_store.h"
#include "drop/boxes/expiry_place.h"

namespace {

const int64_t kSecondsPerDay = 86400;
// A pending or leaving folder older than this was left by a drop that ended.
const int64_t kStaleSeconds = 3600;

bool IsLeftOver(const std::string& name) {
    return name.rfind(".pending-", 0) == 0 || name.rfind(".removing-", 0) == 0;
}

int64_t AgeOf(const struct stat& status, int64_t now) {
    return now - static_cast<int64_t>(status.st_mtime);
}

// The box is looked at without its lock first, for most boxes are young;
// an old one is looked at again under the lock, for a reply may have just
// renewed it.
bool ExpireBox(const std::string& stateDir, const std::string& name, int64_t keptSeconds, int64_t now) {
    const std::string path = BoxesFolder(stateDir) + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || AgeOf(status, now) < keptSeconds)
        return false;
    const LockedBox locked(path, LockedBox::Mode::kExclusive);
    if (locked.Error() != 0 || AgeOf(locked.status(), now) < keptSeconds) return false;
    return RemoveBox(stateDir, name);
}

bool ExpireEntry(const std::string& stateDir, const std::string& name, long keepDays, int64_t now) {
    if (IsBoxId(name)) return ExpireBox(stateDir, name, keepDays * kSecondsPerDay, now);
    if (!IsLeftOver(name)) return false;
    const std::string path = BoxesFolder(stateDir) + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || AgeOf(status, now) < kStaleSeconds)
        return false;
    return RemoveBoxFolder(path);
}

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

}  // namespace

ExpiryPass ExpireBoxes(const std::string& stateDir, long keepDays, int64_t now, long mostRead,
                       long mostRemoved) {
    ExpiryPass pass;
    const std::string boxes = BoxesFolder(stateDir);
    std::unique_ptr<DIR, FolderCloser> folder(opendir(boxes.c_str()));
    if (!folder) return pass;
    const bool bounded = mostRead >= 0;
    const long start = bounded ? ReadExpiryPlace(stateDir) : 0;
    if (start != 0) seekdir(folder.get(), start);
    bool wrapped = start == 0, atEnd = false;
    // The names read in a bounded pass, which ends when it comes round to
    // them again in a small folder.
    std::set<std::string> read;
    while (!bounded || pass.read < mostRead) {
        if (mostRemoved >= 0 && pass.removed >= mostRemoved) break;
        const dirent* entry = readdir(folder.get());
        if (entry == nullptr) {
            atEnd = true;
            if (wrapped) break;
            // Opened afresh: ext4 lists nothing after a rewind that follows
            // a seek to the listing's end.
            folder.reset(opendir(boxes.c_str()));
            if (!folder) break;
            wrapped = true;
            atEnd = false;
            continue;
        }
        const std::string name = entry->d_name;
        ++pass.read;
        if (bounded && !read.insert(name).second) break;
        if (ExpireEntry(stateDir, name, keepDays, now)) ++pass.removed;
    }
    if (bounded) KeepExpiryPlace(stateDir, atEnd || !folder ? 0 : telldir(folder.get()));
    return pass;
}
