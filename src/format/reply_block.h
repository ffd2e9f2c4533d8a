// The reply block: what a visitor who wants answers appends to their text,
// inside the encrypted message, for the recipient's tools to read. After
// the text, one empty line, then four lines, each ended by a line feed:
//
//   Reply-Box: <the box ID, 32 lower-case hexadecimal digits>
//   Reply-Token: <the reply token, 64 lower-case hexadecimal digits>
//   Key:reply:<the reply key's hex, as the writer takes a key line>
//   Reply-Drop: <the drop's absolute URL, to which the reply is posted>
//
// The block is the text's last five lines. The reply goes to the drop as
// "box", "token" and "message", the message written for the key line.
//
// A page writes its text with every line break as CR LF, as a browser posts
// a form's fields: a block whose five lines and the line before them all
// end with CR LF reads alike. The drop's URL is "http://" or "https://"
// and printable ASCII after it, no space: what a browser gives as a page's
// absolute address, and all a reader passes on to a web client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

const char kReplyBoxPrefix[] = "Reply-Box: ";
const char kReplyTokenPrefix[] = "Reply-Token: ";
// The reply key's ID: it says nothing about the visitor.
const char kReplyKeyId[] = "reply";
const char kReplyDropPrefix[] = "Reply-Drop: ";
// The box ID's and the token's hexadecimal digits.
const long kBoxIdDigits = 32;
const long kReplyTokenDigits = 64;

struct ReplyBlock {
    std::string text;     // the opened text without the block and its empty line
    std::string box;      // the box ID
    std::string token;    // the reply token
    std::string keyHex;   // the reply key's hex
    std::string keyLine;  // "Key:reply:" and the hex
    std::string drop;     // the drop's URL
};

// True when `text` is `digits` lower-case hexadecimal digits, as a box ID,
// a token and the hashes of the secrets are written.
bool IsLowerHexOf(std::string_view text, long digits);

// The block that ends `opened`, a message's text as opened, and the text
// before it; nothing when the text does not end with a well-formed block.
std::optional<ReplyBlock> ReadReplyBlock(std::string_view opened);

// A follow-up: what the visitor writes back in a conversation names it by
// its box alone, in one line after the text and an empty line,
//
//   Reply-Box: <the box ID>
//
// ended by a line feed (or, as the block's, CR LF). The token, key and drop
// that answer it are the conversation's first message's
// (conversation/conversation_index.h).
struct FollowUp {
    std::string text;  // the opened text without the line and its empty line
    std::string box;
};

// The follow-up's line that ends `opened`; nothing when there is none.
std::optional<FollowUp> ReadFollowUp(std::string_view opened);
