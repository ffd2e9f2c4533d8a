// What the drop answers, word for word: the sender reads these lines on the
// page, and they are the drop's contract with the page's script.
#pragma once

const char kSent[] = "Sent.";
const char kNotPost[] = "This address takes only a form sent with POST. Nothing was delivered.";
const char kNotSetUp[] = "This drop is not set up.";
const char kTooLarge[] =
    "The form is too large: at most 1,048,576 bytes with a text, 2,097,152 bytes with an encrypted message.";
const char kIncomplete[] = "The form arrived incomplete.";
const char kBothFields[] = "The form holds both \"message\" and \"data\": send one of them.";
const char kNeitherField[] = "The form holds neither \"message\" nor \"data\".";
const char kNotForThisKey[] = "not a message for this drop's key: ";
const char kNotEncrypted[] = "The text could not be encrypted.";
const char kNoMemory[] = "Not enough memory for this request.";
const char kHourFull[] = "Too many messages have been sent here in the last hour.";
const char kNoRoom[] = "There is no room for the message on this server; try again later.";
const char kNotStored[] = "The message could not be stored.";
const char kNotDelivered[] = "The message could not be delivered; try again later.";
// Proof of work: the page's browser does a moment of work for each message,
// so that a flood costs the flooder (drop/challenge_check.h).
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
