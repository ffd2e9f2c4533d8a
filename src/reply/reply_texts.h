// What scrivlet-reply says, and the bounds it keeps. Every failure goes to
// standard error after the program's name and ": ".
#pragma once

#include <cstddef>

// The largest opened text read: far more than any message's text, and
// little memory.
const size_t kLargestOpenedText = 64u << 20;
// The largest reply text: as large a text as a drop's form takes, whose
// message the drop's 2 MiB form holds.
const size_t kLargestReplyText = 1u << 20;
// The drop's answer is one short line of JSON; more is not the drop's.
const size_t kLargestDropAnswer = 64u << 10;
// Time to reach the drop, and for the whole exchange.
const long kConnectSeconds = 30;
const long kExchangeSeconds = 120;
// How many copies one opened text may have beside it.
const int kMostKeptCopies = 10000;

const char kReplyUsage[] =
    "usage: scrivlet-reply --drop URL OPENED_TEXT [REPLY_TEXT]\n"
    "Writes REPLY_TEXT (standard input when it is left out or \"-\") as a message\n"
    "for the reply key named at the end of OPENED_TEXT, a text as scrivlet-open\n"
    "wrote it, and posts it to your drop at URL, which the text's reply block must\n"
    "name. A follow-up, which names its conversation by its box alone, is answered\n"
    "with the conversation that scrivlet-open --to kept in OPENED_TEXT's folder.\n"
    "Once the drop has stored the reply, its text is kept beside OPENED_TEXT as\n"
    "OPENED_TEXT.reply-N.txt.\n";
