// A visitor reading their conversation: the form's "box" and "read" (the
// read secret). When SHA-256 of the read secret is the box's, the answer
// holds the wrapped reply key and the box's entries (drop/boxes/box_entries.h),
// oldest first, each with the second it was stored (its file's time) and
// whether it is the visitor's own copy. An unknown box, a box ID
// that is no box ID and a wrong read secret get the same answer, 404
// kNoConversation, after the same work: a missing box's hash is compared
// with a stand-in. A box is read under its shared lock (drop/boxes/box_lock.h),
// never while a reply is stored or expiry takes it away.
#pragma once

#include <string>

#include "drop/answers/answer.h"

// True when SHA-256 of `readSecret` is the box's; the same work for a box
// that is not there.
bool OpensBox(const std::string& stateDir, const std::string& id, const std::string& readSecret);

Answer ReadBox(const std::string& stateDir, const std::string& id, const std::string& readSecret);
