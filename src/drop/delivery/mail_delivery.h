// Delivery by mail through the system's sendmail interface:
//   /usr/sbin/sendmail -i -f SENDER -- ADDRESS
// with the message as the body of a mail whose headers come from the
// settings only (From, To, Date, Message-ID, Subject "Encrypted message",
// MIME-Version, Content-Type text/plain us-ascii). Nothing from the request
// reaches a header, the command line or sendmail's environment, which holds
// PATH alone.
#pragma once

#include <string>

#include "drop/answers/answer.h"

const char kSendmail[] = "/usr/sbin/sendmail";

// The time sendmail has to take a mail, its start and the mail's passing
// through the pipe included. A web server ends a request that answers
// nothing for longer (lighttpd's cgi.limits in the shipped configuration:
// 30 s from the drop's start, and the drop reads the whole form first, so
// the upload shares them); then
// the sender gets the server's own error page and the drop no chance to give
// its place under the per-hour limit back. A working sendmail takes a
// fraction of a second.
const int kSendmailSeconds = 10;

// The program run as sendmail and its time, here for tests to replace.
struct Sendmail {
    std::string program = kSendmail;
    int seconds = kSendmailSeconds;
};

// Returns 200, or 503 when sendmail cannot be run, ends with another status
// than 0, or is not done within its time (drop/delivery/bounded_child.h: it is killed
// with what it started); the reason goes to standard error.
Answer DeliverByMail(const std::string& sender, const std::string& address, const std::string& message,
                     const Sendmail& sendmail = Sendmail());

// The mail's header block, blank line included, for a mail written at `now`.
std::string MailHeaders(const std::string& sender, const std::string& address, long long now,
                        const std::string& uniquePart);
