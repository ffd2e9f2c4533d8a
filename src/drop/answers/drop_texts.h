// What the drop answers, word for word: the sender reads these lines on the
// page, and they are the drop's contract with the page's script.
#pragma once

const char kSent[] = "Sent.";
const char kNotPost[] = "This address takes only a form sent with POST. Nothing was delivered.";
// A fault of the drop's setup: the reason is for its keeper (the log).
const char kNotSetUp[] = "This drop cannot take messages at the moment.";
const char kTooLarge[] =
    "The form is too large: at most 1,048,576 bytes with a text, 2,097,152 bytes with an encrypted message.";
const char kIncomplete[] = "The form arrived incomplete.";
const char kBothFields[] = "The form holds both \"message\" and \"data\": send one of them.";
const char kNeitherField[] = "The form holds neither \"message\" nor \"data\".";
// A "data" of nothing but spaces, tabs and line breaks.
const char kEmptyText[] = "There is no text to send. Type your message, then send it.";
const char kNotForThisKey[] = "not a message for this drop's key: ";
const char kNotEncrypted[] = "The text could not be encrypted.";
const char kNoMemory[] = "Not enough memory for this request.";
const char kHourFull[] = "Too many messages have been sent here in the last hour.";
const char kNoRoom[] = "There is no room for the message on this server; try again later.";
const char kNotStored[] = "The message could not be stored.";
const char kNotDelivered[] = "The message could not be delivered; try again later.";
// Proof of work: the page's browser does a moment of work for each message,
// so that a flood costs the flooder (drop/work/challenge_check.h).
const char kWorkMissing[] =
    "The form came without the work that this browser does against floods. Press Send again.";
const char kWorkForged[] =
    "The work that this browser did against floods was not for this server. Reload the page and send again.";
const char kWorkUnsolved[] =
    "The work that this browser did against floods was not finished. Press Send again.";
const char kWorkExpired[] = "The work that this browser did against floods is too old. Press Send again.";
const char kWorkOtherLevel[] =
    "More messages arrived while this browser worked, so this server now asks for more work. Press Send "
    "again.";
const char kWorkUsedTwice[] =
    "The work that this browser did against floods was already used for a message. Press Send again.";
// A conversation: the form that starts one (drop/boxes/box_fields.h), and the
// acknowledgement the drop writes into its box.
const char kBoxFieldsMissing[] =
    "A conversation needs \"message\", \"box\", \"box-read\", \"box-token\", \"box-key\" and \"box-public\".";
const char kBoxIdForm[] = "The form's \"box\" is not 32 lower-case hexadecimal digits.";
const char kBoxReadForm[] = "The form's \"box-read\" is not 64 lower-case hexadecimal digits.";
const char kBoxTokenForm[] = "The form's \"box-token\" is not 64 lower-case hexadecimal digits.";
const char kBoxKeyForm[] =
    "The form's \"box-key\" is not one PEM \"ENCRYPTED PRIVATE KEY\" block of at most 8,192 bytes.";
const char kBoxPublicForm[] =
    "The form's \"box-public\" is not a key line \"Key:reply:...\" of an RSA key of 2048 to 4096 bits.";
const char kBoxTaken[] = "This receipt is taken already. Reload the page and send again.";
// strftime's form of the acknowledgement's text, in UTC.
const char kAcknowledgementFormat[] = "Received on %Y-%m-%d at %H:%M UTC.";
// Reading a conversation (drop/boxes/box_read.h): an unknown box and a wrong read
// secret alike.
const char kNoConversation[] = "No conversation has this receipt.";
// A reply to a conversation (drop/boxes/box_reply.h).
const char kReplyStored[] = "The reply was stored.";
const char kNotThisConversation[] = "This reply's token is not the conversation's.";
const char kNotForReplyKey[] = "not a message for this conversation's reply key: ";
const char kBoxFull[] = "This conversation holds as many replies as this drop keeps. Nothing was stored.";
// The visitor's own copy of a message (drop/boxes/box_copy.h).
const char kCopyKept[] = "Your copy was kept.";
const char kBothCopies[] = "The form holds both \"copy\" and \"first-copy\": send one of them.";
const char kOpeningCopyKept[] = "This conversation holds your first message already. Nothing was stored.";
