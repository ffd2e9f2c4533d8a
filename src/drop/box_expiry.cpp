/*
 * Sweeps the boxes' folder for conversations past their time and for folders left half made or
 * half removed. The whole listing is read first, then walked as a ring from a random index, so
 * that bounded calls which cover only a few entries can reach different ones over time. Age is
 * taken from the folder's own modification time; a box goes through RemoveBox, a leftover straight
 * to RemoveBoxFolder.
 */
#include "drop/box_expiry.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <vector>

#include "drop/box_fields.h"
#include "drop/box_store.h"

namespace {

const int64_t kSecondsPerDay = 86400;
// A pending or leaving folder older than this was left by a drop that ended.
const int64_t kStaleSeconds = 3600;

std::vector<std::string> EntryNames(const std::string& boxes) {
    std::vector<std::string> names;
    DIR* folder = opendir(boxes.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    return names;
}

// Answers 0 for an empty listing, where the remainder would divide by zero, and when the random
// bytes did not come.
size_t RandomStart(size_t count) {
    unsigned long long random = 0;
    if (count == 0 || getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return 0;
    return static_cast<size_t>(random % count);
}

bool IsLeftOver(const std::string& name) {
    return name.rfind(".pending-", 0) == 0 || name.rfind(".removing-", 0) == 0;
}

}  // namespace

long ExpireBoxes(const std::string& stateDir, long keepDays, int64_t now, long mostChecked,
                 long mostRemoved) {
    const std::string boxes = BoxesFolder(stateDir);
    const std::vector<std::string> names = EntryNames(boxes);
    const size_t start = RandomStart(names.size());
    long checked = 0, removed = 0;
    for (size_t at = 0; at < names.size(); ++at) {
        if ((mostChecked >= 0 && checked >= mostChecked) || (mostRemoved >= 0 && removed >= mostRemoved))
            break;
        // With 5 names and start 3 the order is 3, 4, 0, 1, 2, each once.
        const std::string& name = names[(start + at) % names.size()];
        const bool leftOver = IsLeftOver(name);
        // Other names are passed over before they count against `mostChecked`.
        if (!leftOver && !IsBoxId(name)) continue;
        ++checked;
        struct stat status;
        if (lstat((boxes + "/" + name).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        const int64_t age = now - static_cast<int64_t>(status.st_mtime);
        if (leftOver ? age < kStaleSeconds : age < keepDays * kSecondsPerDay) continue;
        if (leftOver ? RemoveBoxFolder(boxes + "/" + name) : RemoveBox(stateDir, name)) ++removed;
    }
    return removed;
}
