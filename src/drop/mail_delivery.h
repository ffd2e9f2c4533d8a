// Delivery by mail through the system's sendmail interface:
//   /usr/sbin/sendmail -i -f SENDER -- ADDRESS
// with the message as the body of a mail whose headers come from the
// settings only (From, To, Date, Message-ID, Subject "Encrypted message",
// MIME-Version, Content-Type text/plain us-ascii). Nothing from the request
// reaches a header, the command line or sendmail's environment, which holds
// PATH alone.
#pragma once

#include <string>

#include "drop/answer.h"

const char kSendmail[] = "/usr/sbin/sendmail";

// Returns 200, or 503 when sendmail cannot be run or ends with another
// status than 0; the reason goes to standard error.
Answer DeliverByMail(const std::string& sender, const std::string& address, const std::string& message);

// The mail's header block, blank line included, for a mail written at `now`.
std::string MailHeaders(const std::string& sender, const std::string& address, long long now,
                        const std::string& uniquePart);
