/*
 * Makes the missing folders above a maildir from the top down, since mkdir makes one level at a
 * time; the first failure ends the walk and fills in `refusal`.
 */
#include "drop/delivery/maildir_parents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "drop/answers/drop_texts.h"

namespace {

// A folder made now: with a group, the group may pass through it.
bool Made(const std::string& folder, std::optional<gid_t> group) {
    // A folder that is already there counts as success and keeps its mode and group. A new one is
    // opened to the group only after chown has set which group that is.
    if (mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST;
    return !group ||
           (chown(folder.c_str(), static_cast<uid_t>(-1), *group) == 0 && chmod(folder.c_str(), 0710) == 0);
}

}  // namespace

bool MakeMaildirParents(const std::string& dir, std::optional<gid_t> group, Answer& refusal) {
    const size_t last = dir.find_last_not_of('/');
    if (last == std::string::npos) return true;
    // For "/var/mail/box/" this is the slash before "box", so the loop makes "/var" and
    // "/var/mail" and leaves "box" alone.
    const size_t parentEnd = dir.rfind('/', last);
    for (size_t slash = dir.find('/', 1); slash != std::string::npos && slash <= parentEnd;
         slash = dir.find('/', slash + 1)) {
        const std::string folder = dir.substr(0, slash);
        if (folder.back() == '/' || Made(folder, group)) continue;
        const int error = errno;
        std::cerr << gProgramName << ": cannot make the folder '" << folder << "': " << std::strerror(error)
                  << std::endl;
        refusal = error == ENOSPC || error == EDQUOT ? Refusal(507, kNoRoom) : Refusal(500, kNotStored);
        return false;
    }
    return true;
}
