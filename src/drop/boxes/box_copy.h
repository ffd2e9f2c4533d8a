// The visitor's own copy of a message they wrote, kept in their
// conversation's box so that the "Read replies" page shows both sides: the
// form's "box", "read" (the read secret) and "copy" (a message they wrote
// back) or "first-copy" (the message that started the conversation). The
// copy is written in the visitor's browser for the box's reply key, so the
// drop keeps only ciphertext it cannot read. When SHA-256 of the read
// secret is the box's, the copy is checked as a reply is (drop/boxes/box_reply.h)
// and stored under the box's exclusive lock as its next entry, or at place
// 0 for the first message (drop/boxes/box_entries.h), within the box's bounds.
//
// Answers: 200 kCopyKept; 404 kNoConversation for a wrong read secret or an
// unknown box; 400 kNotForReplyKey + the reason; 409 kOpeningCopyKept for a
// second copy of the first message; 507 kBoxFull over the bounds, or
// kNoRoom for a full disk; nothing is stored but on 200.
#pragma once

#include <string>

#include "drop/answers/answer.h"
#include "drop/boxes/box_entries.h"
#include "drop/settings/drop_settings.h"

Answer StoreCopy(const DropSettings& settings, const std::string& id, const std::string& readSecret,
                 const std::string& copy, EntryPlace place);
