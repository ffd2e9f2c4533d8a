#include "drop/delivery/maildir_delivery.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "common/globals.h"
#include "drop/answers/drop_texts.h"
#include "posix/folder_sync.h"
#include "posix/pending_file.h"

namespace {

// Tries before giving up on finding an unused name in new.
const int kNameTries = 8;

Answer Failed(const std::string& what, const std::string& path, int error) {
    std::cerr << gProgramName << ": cannot " << what << " '" << path << "': " << std::strerror(error)
              << std::endl;
    if (error == ENOSPC || error == EDQUOT) return Refusal(507, kNoRoom);
    return Refusal(500, kNotStored);
}

// The maildir convention keeps "/" and ":" out of the host part.
std::string HostPart() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    std::string part;
    for (const char* c = host; *c != '\0'; ++c) {
        if (*c == '/') {
            part += "\\057";
        } else if (*c == ':') {
            part += "\\072";
        } else {
            part += *c;
        }
    }
    return part;
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0750) == 0 || errno == EEXIST;
}

// The group may read the folder, and write new/ and cur/ to move what it
// opened; files made in it take its group.
mode_t SharedMode(const char* sub) {
    const std::string name = sub;
    return name == "/new" || name == "/cur" ? 02770 : 02750;
}

// Returns 0, or the error of the failed change.
int ShareWithGroup(const std::string& path, gid_t group, mode_t mode) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return errno;
    if (status.st_gid == group && (status.st_mode & 07777) == mode) return 0;
    if (chown(path.c_str(), static_cast<uid_t>(-1), group) != 0 || chmod(path.c_str(), mode) != 0)
        return errno;
    return 0;
}

// Writes and flushes the whole message into `staged`, mode 0640 whatever the
// umask. Returns 0, or the error of the failed step.
int WriteWhole(PendingFile& staged, std::optional<gid_t> group, const std::string& message) {
    if (const int error = staged.CreateError()) return error;
    if (group && fchown(staged.fd(), static_cast<uid_t>(-1), *group) != 0) return errno;
    if (fchmod(staged.fd(), 0640) != 0) return errno;
    return staged.Finish(message.data(), message.size());
}

// Flushes the folder entry of a linked file.
}  // namespace

std::string UniqueMaildirName() {
    const std::time_t now = std::time(nullptr);
    unsigned long long random = 0;
    while (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    }
    char name[64];
    std::snprintf(name, sizeof name, "%lld.R%016llx.", static_cast<long long>(now), random);
    return name + HostPart();
}

Answer DeliverToMaildir(const std::string& dir, std::optional<gid_t> group, const std::string& message) {
    for (const char* sub : {"", "/tmp", "/new", "/cur"}) {
        if (!MakeFolder(dir + sub)) return Failed("make the folder", dir + sub, errno);
        if (!group) continue;
        if (const int error = ShareWithGroup(dir + sub, *group, SharedMode(sub)))
            return Failed("give the group to the folder", dir + sub, error);
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string name = UniqueMaildirName();
        const std::string delivered = dir + "/new/" + name;
        // Anonymous in tmp until it is linked, so a drop killed meanwhile
        // leaves nothing there (a named file, where the file system makes no
        // anonymous ones).
        PendingFile staged(dir + "/tmp/" + name, PendingFile::Naming::kAnonymous);
        const int written = WriteWhole(staged, group, message);
        if (written == EEXIST) continue;
        if (written != 0) return Failed("write", staged.name(), written);
        // A link refuses a name that is taken, where a rename would replace it.
        const int linked = staged.LinkTo(delivered);
        if (linked == EEXIST) continue;
        if (linked != 0) return Failed("move the message to", delivered, linked);
        const int synced = SyncFolder(dir + "/new");
        if (synced != 0) return Failed("flush the folder", dir + "/new", synced);
        staged.Keep();
        return Sent("", false);
    }
    return Failed("find an unused name in", dir + "/new", EEXIST);
}
