// The conversations' boxes, under the drop's state folder: "boxes/<box ID>",
// one folder a box, holding
//   read     the read secret's SHA-256, 64 lower-case hexadecimal digits and a line feed
//   token    the reply token's SHA-256, likewise
//   key      the reply key's private half as the visitor's browser wrapped it
//   public   the reply key's line and a line feed
//   reply-N, sent-N  the conversation's messages in order (drop/boxes/box_entries.h):
//            reply-1 the drop's acknowledgement, then the recipient's
//            replies and the visitor's own copies
// Folders are 0750 and files 0640, or 02750 and 0640 of the settings'
// group; each file is written whole and flushed. A box is made complete in
// a folder ".pending-XXXXXX" beside the boxes, with a random name, and
// renamed to its ID in one step that never replaces a box, so that a box is
// there whole or not at all and its name tells nothing of when it was made.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "drop/answers/answer.h"
#include "drop/boxes/box_fields.h"
#include "drop/settings/drop_settings.h"

// The file of the `number`th reply, from 1: "reply-<number>".
// Says on standard error what could not be done to `path`; the answer: 507
// when the disk is full, else 500.
Answer BoxStoreFailure(const std::string& what, const std::string& path, int error);

std::string ReplyName(long number);

// The largest box file read: a reply is at most a form's message.
const size_t kLargestBoxFile = 2097152;

// The folder of the box `id`; for what is no box ID, a name no box has.
std::string BoxFolder(const std::string& stateDir, const std::string& id);

// Reads a box's file whole; false when it cannot, or it is over `limit`.
bool ReadBoxFile(const std::string& path, std::string& bytes, size_t limit = kLargestBoxFile);

// The hash in the box's file `name` ("read" or "token"), or a stand-in that
// no hash equals when there is none.
std::string StoredHash(const std::string& box, const char* name);

// The folder that holds the boxes.
std::string BoxesFolder(const std::string& stateDir);

// Makes the box with its first reply, the acknowledgement. Answers 200, 409
// (kBoxTaken) for a box ID that is taken, and 507 (kNoRoom) or 500
// (kNotStored) when the box cannot be stored; it then leaves nothing.
Answer CreateBox(const std::string& stateDir, std::optional<gid_t> group, const BoxFields& box,
                 const std::string& acknowledgement);

// Renews the box: its folder's modification time, which a reply sets too,
// becomes now; expiry counts from it. Returns false, with the reason on
// standard error, when it cannot.
bool RenewBox(const std::string& stateDir, const std::string& id);

// Removes a box's folder, or a pending one, and the files in it.
bool RemoveBoxFolder(const std::string& path);

// Takes the box away whole: renamed out of the boxes' names first, then
// emptied. Returns false, with the reason on standard error, when it stays.
bool RemoveBox(const std::string& stateDir, const std::string& id);
