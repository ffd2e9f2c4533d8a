// The drop's answers. Each is a status and one line of text, sent in one of
// two forms: JSON for the page's script, which asks for it with an
// "Accept: application/json" header, and otherwise an HTML page in the form
// page's style. Every answer carries "Cache-Control: no-store".
//
// JSON: {"sent":true,"text":"Sent."} or {"sent":false,"text":"<reason>"}.
// A challenge for proof of work is JSON whatever was asked:
// {"challenge":"<challenge>","work":<hashes>}, or {"challenge":"","work":0}
// when the drop asks for no work.
// A conversation read back (drop/boxes/box_read.h) is
// {"key":"<wrapped key>","replies":[{"stored":<seconds since 1970>,
// "message":"<message>","from":"recipient"},...]}, oldest first, line feeds
// as "\n", "from" "visitor" for the visitor's own copies; its HTML page
// shows the wrapped key and each message with its time in UTC and whose it
// is. The HTML page of a copy kept is "Your copy was kept" or "Your copy
// was not kept". The
// HTML page of a reply is "Your reply was stored" or "Your reply was not
// stored", of a refused reading back "No conversation found", each with
// the answer's text and its status under "Details".
// The HTML page carries the drop page's title, its contact line and a link
// back to the form (AnswerPage), and a refusal with Retry-After says in
// minutes when to try again.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// What the drop's HTML pages share with the drop's form page (the settings
// title, contact and form).
struct AnswerPage {
    std::string title = "Scrivlet";
    std::string contact;  // none when empty
    std::string form = "/scrivlet/";
};

// A message in a conversation's box, the second it was stored, and
// whether it is the visitor's own copy (drop/boxes/box_copy.h).
struct StoredReply {
    int64_t stored = 0;
    std::string message;
    bool fromVisitor = false;
};

struct Answer {
    int status = 200;
    std::string text;
    // For a delivered message: the key ID it was written for. The page names
    // the key and never offers the message to keep: a copy on the writer's
    // device only shows that they wrote.
    std::string keyId;
    // True when the drop encrypted a posted text; false for a posted message.
    bool encryptedHere = false;
    // For 429: seconds until a delivery is taken again.
    long retryAfter = 0;
    // For a challenge (work/work_challenge.h).
    bool isChallenge = false;
    std::string challenge;
    uint64_t work = 0;
    // For a conversation read back.
    bool isConversation = false;
    std::string wrappedKey;
    std::vector<StoredReply> replies;
    // For the answers to replies, which a page of any origin may read: the
    // reply token is what authorises a reply.
    bool anyOrigin = false;
    // For a refused reading back: its page speaks of the conversation, not
    // of a message sent.
    bool readsBack = false;
    // For the visitor's copy of a message (drop/boxes/box_copy.h): its page speaks
    // of the copy.
    bool keepsCopy = false;
};

Answer Refusal(int status, const std::string& text);
Answer Sent(const std::string& keyId, bool encryptedHere);
Answer Challenge(const std::string& challenge, uint64_t work);

// True when the Accept header's value names application/json.
bool WantsJson(const char* accept);

// "1 minute", "12 minutes": `seconds` rounded up to whole minutes.
std::string MinutesToWait(long seconds);

// Writes the CGI header and the body; `page` serves the HTML form.
void WriteAnswer(std::ostream& output, const Answer& answer, bool json, const AnswerPage& page);
