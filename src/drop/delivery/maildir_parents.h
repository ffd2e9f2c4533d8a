// The folders above a maildir: the settings may name a maildir whose
// parents are missing too, and each of them is made, mode 0700 (the drop's
// user alone enters them), before the delivery makes the maildir itself.
// With a group (the settings' "group") they are made mode 0710 with that
// group, which then passes through them to the maildir.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "drop/answers/answer.h"

// Returns true, or false with the refusal to answer: 507 when the disk or
// the quota is full, else 500 "The message could not be stored.", with the
// reason on standard error as the delivery reports its own.
bool MakeMaildirParents(const std::string& dir, std::optional<gid_t> group, Answer& refusal);
