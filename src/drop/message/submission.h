// A POSTed form turned into the message to deliver: the body is read from
// standard input up to its cap, split into fields, and either its "message"
// is checked (drop/message/message_check.h) or its "data" is encrypted for the
// drop's key exactly as the CGI writer encrypts a form's "data". A "data"
// that is empty, or only spaces, tabs and line breaks, is refused: there is
// nothing to deliver.
//
// Caps: a form with "data" holds at most 1 MiB (1,048,576 bytes), as the
// writer's form does; any form at most 2 MiB (2,097,152 bytes), room for the
// URL-encoded message of a 1 MiB text (about 1.4 MiB of message, in which
// "+", "/", "=" and each line feed take three bytes). A CONTENT_LENGTH over
// 2 MiB is refused before any of the body is read.
//
// Proof of work: a form that holds "challenge" and neither "message" nor
// "data" asks for a challenge; a message or text posted by the page's
// script carries its solved challenge in "challenge" and the solution in
// "work" (work/work_challenge.h). A post that holds neither is the form of
// a browser without scripts. A form with a text and "challenge" may be
// kWorkFieldsRoom bytes larger.
//
// A form of "box" and "read" without "message" reads a conversation back
// (drop/boxes/box_read.h); with "copy" or "first-copy" it keeps the visitor's
// own copy of a message in the box (drop/boxes/box_copy.h).
// A form of "box", "read" and "message" is the visitor writing back in
// their conversation: the message is delivered as any other.
// A form of "box", "token" and "message" is a reply to a conversation
// (drop/boxes/box_reply.h).
// A form whose "message" comes with the box fields (drop/boxes/box_fields.h)
// starts a conversation; a text in "data" never does, for its reply key
// must come from the visitor's browser.
#pragma once

#include <string>

#include "drop/answers/answer.h"
#include "drop/boxes/box_fields.h"
#include "drop/settings/drop_key.h"

const long long kLargestDataForm = 1048576;
// Room for "challenge" and "work" on top of a text's 1 MiB.
const long long kWorkFieldsRoom = 256;
const long long kLargestForm = 2097152;

struct Submission {
    bool accepted = false;
    Answer refusal;       // when not accepted
    std::string message;  // when accepted
    // True when the drop wrote the message from a posted text.
    bool encryptedHere = false;
    // True for a form that only asks for a challenge.
    bool asksForChallenge = false;
    // True when the form holds "challenge" or "work"; their values, or "".
    bool carriesWork = false;
    std::string challenge;
    std::string solution;
    // True for a message that starts a conversation in `box`.
    bool startsConversation = false;
    BoxFields box;
    // True for a form that reads the conversation in box.id with `read`.
    bool readsBox = false;
    // True for a form that keeps the visitor's `copy` in the box.id opened
    // with `read`; `firstCopy` for the copy of the opening message.
    bool keepsCopy = false;
    bool firstCopy = false;
    std::string copy;
    // True for a message that the visitor writes back in the conversation in
    // box.id, opened with `read`.
    bool writesBack = false;
    std::string read;
    // True for a form that replies to the conversation in box.id with
    // `token` (drop/boxes/box_reply.h).
    bool repliesToBox = false;
    std::string token;
};

// `contentLength` is CONTENT_LENGTH as the server set it (null when unset);
// `key` is the drop's.
Submission ReadSubmission(const char* contentLength, const DropKey& key);
