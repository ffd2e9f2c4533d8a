// The drop's state folder: only the drop's user may write it, for anyone
// else could plant times, spent challenges, a secret or links in it.
#pragma once

#include <string>

#include "posix/descriptor.h"

// The fault of a state folder the drop cannot use as this user, or "": it
// is not there, is no folder, or this user cannot write it. Said for the
// keeper, who set the drop up.
std::string SetUpFolderFault(const std::string& dir);

// The fault of a state folder that others than its owner may write, or "".
// A folder that is not there is left to the caller's open to report.
std::string SharedFolderFault(const std::string& dir);

// The lock of one file of the state folder ("<file>.lock", held with
// flock), taken only in a folder no one else may write; Fault() says why it
// is not held.
class LockedState {
public:
    LockedState(const std::string& dir, const std::string& lockPath);
    const std::string& Fault() const { return fault_; }

private:
    std::string fault_;
    Descriptor lock_;
};
