/*
 * Makes the missing folders above a maildir, outermost first, and stops at the first that cannot
 * be made, leaving the answer for it in refusal.
 */
#include "drop/maildir_parents.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "drop/drop_texts.h"

bool MakeMaildirParents(const std::string& dir, Answer& refusal) {
    const size_t last = dir.find_last_not_of('/');
    if (last == std::string::npos) return true;
    const size_t parentEnd = dir.rfind('/', last);
    // For /var/mail/drop/ parentEnd is 9, so /var and /var/mail are made and drop itself is left
    // out.
    for (size_t slash = dir.find('/', 1); slash != std::string::npos && slash <= parentEnd;
         slash = dir.find('/', slash + 1)) {
        const std::string folder = dir.substr(0, slash);
        // A doubled slash gives a folder name ending in a slash, already dealt with one step
        // before.
        if (folder.back() == '/' || mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) continue;
        const int error = errno;
        std::cerr << gProgramName << ": cannot make the folder '" << folder << "': " << std::strerror(error)
                  << std::endl;
        refusal = error == ENOSPC || error == EDQUOT ? Refusal(507, kNoRoom) : Refusal(500, kNotStored);
        return false;
    }
    return true;
}
