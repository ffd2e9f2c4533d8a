// The recipient's reply to a conversation: the form's "box", "token" (the
// reply token) and "message". When SHA-256 of the token is the box's
// (compared in constant time; a missing box's with a stand-in) the message
// is checked as the drop checks a message for its own key
// (drop/message/message_check.h), against the box's reply key: its ID line "reply"
// and a key block as long as that key's modulus. It is then stored as the
// box's next reply, unless the box would hold more than replies-per-box
// messages or bytes-per-box bytes. Replies to one box are stored one at a
// time, under the box's lock (drop/boxes/box_lock.h), which expiry takes too: a
// box that expired while the reply waited answers as an unknown box.
//
// Answers: 200 kReplyStored; 403 kNotThisConversation for a wrong token or
// an unknown box; 400 kNotForReplyKey + the reason; 507 kBoxFull over the
// bounds, or kNoRoom for a full disk; nothing is stored but on 200.
#pragma once

#include <string>

#include "drop/answers/answer.h"
#include "drop/settings/drop_settings.h"

Answer StoreReply(const DropSettings& settings, const std::string& id, const std::string& token,
                  const std::string& message);
