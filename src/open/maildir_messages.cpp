/*
 * Lists the new messages of a maildir, opens them and moves them on once read. OpenNewMessage
 * fills a stat of the file it opened, and MarkSeen needs that same stat to tell whether the name
 * still means that file. Others may change the folder between the calls, so a listed name is
 * checked again at each step.
 */
#include "open/maildir_messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <tuple>

namespace {

struct ClosedListing {
    void operator()(DIR* listing) const { closedir(listing); }
};

struct Arrival {
    struct timespec written;
    std::string name;
};

// Seconds decide first, then nanoseconds, then the name, so files written at the same instant
// still come in a fixed order, whatever order readdir gives.
bool Earlier(const Arrival& a, const Arrival& b) {
    return std::tie(a.written.tv_sec, a.written.tv_nsec, a.name) <
           std::tie(b.written.tv_sec, b.written.tv_nsec, b.name);
}

}  // namespace

int NewMessages(const std::string& maildir, std::vector<std::string>& names) {
    const std::string folder = maildir + "/new";
    const std::unique_ptr<DIR, ClosedListing> listing(opendir(folder.c_str()));
    if (listing == nullptr) return errno;
    std::vector<Arrival> arrivals;
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        if (entry->d_name[0] == '.') continue;
        struct stat status;
        // A symbolic link is judged as itself, so it is not listed even when it leads to a regular
        // file.
        if (fstatat(dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        arrivals.push_back({status.st_mtim, entry->d_name});
        errno = 0;
    }
    if (errno != 0) return errno;
    std::sort(arrivals.begin(), arrivals.end(), Earlier);
    // Replaced only after the whole listing succeeded: on an error the caller's names are as they
    // were.
    names.clear();
    for (Arrival& arrival : arrivals) names.push_back(std::move(arrival.name));
    return 0;
}

int OpenNewMessage(const std::string& maildir, const std::string& name, Descriptor& opened,
                   struct stat& status) {
    const std::string path = maildir + "/new/" + name;
    opened = Descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!opened.IsOpen()) return errno;
    // Asks the descriptor, not the path, so the answer is about the very file that will be read.
    if (fstat(opened.get(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return kNotRegularFile;
    return 0;
}

int MarkSeen(const std::string& maildir, const std::string& name, const struct stat& opened) {
    const std::string from = maildir + "/new/" + name;
    struct stat now;
    if (lstat(from.c_str(), &now) != 0) return errno;
    // Device and inode number together identify a file; another file under the same name differs
    // in them and stays in new.
    if (now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) return ESTALE;
    const std::string to = maildir + "/cur/" + name + ":2,S";
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
