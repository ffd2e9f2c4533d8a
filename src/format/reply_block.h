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
#pragma once

const char kReplyBoxPrefix[] = "Reply-Box: ";
const char kReplyTokenPrefix[] = "Reply-Token: ";
// The reply key's ID: it says nothing about the visitor.
const char kReplyKeyId[] = "reply";
const char kReplyDropPrefix[] = "Reply-Drop: ";
// The box ID's and the token's hexadecimal digits.
const long kBoxIdDigits = 32;
const long kReplyTokenDigits = 64;
