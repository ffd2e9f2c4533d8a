// Delivery into a maildir: the message is written to a file in DIR/tmp that
// has no name (posix/pending_file.h: an anonymous pending file), flushed to
// disk, and linked into DIR/new under a name no other delivery has used
// ("<seconds>.R<64 random bits in hex>.<host>", UniqueMaildirName), mode
// 0640. A failure leaves nothing in new or tmp, and so does a drop killed
// while it writes; where DIR's file system makes no anonymous files, the
// file is named in tmp while it is written, and a drop killed by SIGKILL
// then leaves it there, as maildir readers expect of tmp.
// Missing DIR, DIR/tmp, DIR/new and DIR/cur are made (mode 0750).
//
// With a group (the settings' "group"), a recipient in that group reads the
// maildir without root and files what they opened in cur/: each message is
// given the group (mode 0640), and DIR and DIR/tmp are mode 2750, DIR/new
// and DIR/cur 2770, all with the group; folders that are not so are made so
// (the drop's user must own them, or they must already be so).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "drop/answers/answer.h"

// Returns 200, or 507 (no room: a full disk or quota) or 500 with the
// answer's text; the reason goes to standard error.
Answer DeliverToMaildir(const std::string& dir, std::optional<gid_t> group, const std::string& message);

// A fresh maildir file name, "<seconds>.R<64 random bits in hex>.<host>":
// no finer time and no process ID (handed out in sequence, it would order
// deliveries), so a name ties a message to a connection no more closely than
// the file's own times do.
std::string UniqueMaildirName();
