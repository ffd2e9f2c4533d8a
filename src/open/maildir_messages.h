// A maildir as a delivery program fills it: new messages arrive in
// DIR/new; a message that was read moves to DIR/cur with the flags after
// ":2," in its name, "S" for seen.
#pragma once

#include <string>
#include <vector>

// The names of the regular files in `maildir`/new, oldest first (by the
// time they were last written, then by name); hidden names are passed over.
// Returns 0, or the errno value of the failed listing.
int NewMessages(const std::string& maildir, std::vector<std::string>& names);

// Moves `maildir`/new/`name` to `maildir`/cur/`name`:2,S. Returns 0, or the
// errno value of the failed rename.
int MarkSeen(const std::string& maildir, const std::string& name);
