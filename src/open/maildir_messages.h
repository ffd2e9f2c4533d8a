// A maildir as a delivery program fills it: new messages arrive in
// DIR/new; a message that was read moves to DIR/cur with the flags after
// ":2," in its name, "S" for seen.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "posix/descriptor.h"

// The names of the regular files in `maildir`/new, oldest first (by the
// time they were last written, then by name); hidden names are passed over.
// Returns 0, or the errno value of the failed listing.
int NewMessages(const std::string& maildir, std::vector<std::string>& names);

// What OpenNewMessage returns for a name that is no regular file.
const int kNotRegularFile = -1;

// Opens `maildir`/new/`name` for reading into `opened`, with `status` what
// the descriptor is. The file may have been swapped since it was listed, by
// whoever else writes into new/: a symbolic link is not followed (ELOOP), a
// FIFO or a device does not block the run, and anything but a regular file
// is refused (kNotRegularFile). Returns 0, kNotRegularFile or an errno value.
int OpenNewMessage(const std::string& maildir, const std::string& name, Descriptor& opened,
                   struct stat& status);

// Moves `maildir`/new/`name` to `maildir`/cur/`name`:2,S, but only while
// that name is still the file that was opened (`opened`, as OpenNewMessage
// gave it): ESTALE when it is not. Returns 0, or the errno value of the
// failed step.
int MarkSeen(const std::string& maildir, const std::string& name, const struct stat& opened);
