// The messages a conversation's box holds, in the order they were written,
// each a file of its own named by its side and its place:
//   reply-N  a message for the visitor: the drop's acknowledgement (N = 1),
//            then the recipient's replies
//   sent-N   the visitor's own copy of a message they wrote back, encrypted
//            in their browser for the box's reply key
//   sent-0   the visitor's copy of the message that started the
//            conversation, which their page sends once the box is made
// Every place from 1 on holds exactly one file; place 0 may be empty. The
// box's bounds (replies-per-box, bytes-per-box) count every entry.
#pragma once

#include <string>
#include <vector>

#include "drop/answers/answer.h"
#include "drop/settings/drop_key.h"
#include "drop/settings/drop_settings.h"

enum class EntrySide { kRecipient, kVisitor };

struct BoxEntry {
    long number = 0;
    EntrySide side = EntrySide::kRecipient;
    std::string path;
    long long size = 0;
    int64_t stored = 0;  // the file's modification time
};

// "reply-N" or "sent-N".
std::string EntryName(long number, EntrySide side);

// The entries of the box's folder, in order; at most kLargestRepliesPerBox + 1.
std::vector<BoxEntry> BoxEntries(const std::string& box);

// The box's reply key as the drop checks a message for it.
bool LoadReplyKey(const std::string& box, DropKey& key);

// Where an entry goes: after the last, or at place 0 (the visitor's copy
// of the opening message).
enum class EntryPlace { kNext, kOpening };

// Under the box's exclusive lock (`folder` its descriptor): stores
// `message` on `side` at `place`, unless the box would then hold more than
// replies-per-box entries or bytes-per-box bytes (507 kBoxFull), or place
// 0 is taken (409 kOpeningCopyKept). Answers `stored` (status 200) when it
// is stored.
Answer StoreEntry(const DropSettings& settings, const std::string& box, int folder, EntrySide side,
                  EntryPlace place, const std::string& message, const char* stored);
