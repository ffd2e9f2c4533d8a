/*
 * Builds a complete mail, has RunBounded feed it to the configured program and turns the outcome
 * into an answer. DeliverByMail makes the unique part and takes the time, MailHeaders puts the
 * header block before the message, and the returned ChildRun is then checked field by field. A
 * failure goes through Failed, which logs the details and gives the sender a fixed text only.
 */
#include "drop/delivery/mail_delivery.h"

#include <sys/wait.h>

#include <cstring>
#include <ctime>
#include <iostream>

#include "common/globals.h"
#include "drop/answers/drop_texts.h"
#include "drop/delivery/bounded_child.h"
#include "drop/delivery/maildir_delivery.h"

namespace {

Answer Failed(const std::string& reason) {
    std::cerr << gProgramName << ": " << reason << std::endl;
    return Refusal(503, kNotDelivered);
}

// The names come from fixed English tables, so no locale can change them; a `now` of 0 gives "Thu,
// 01 Jan 1970 00:00:00 +0000".
std::string MailDate(long long now) {
    const time_t seconds = static_cast<time_t>(now);
    tm utc{};
    gmtime_r(&seconds, &utc);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string ExitReport(int status) {
    if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

}  // namespace

std::string MailHeaders(const std::string& sender, const std::string& address, long long now,
                        const std::string& uniquePart) {
    const std::string domain = sender.substr(sender.find('@') + 1);
    return "From: " + sender + "\nTo: " + address + "\nDate: " + MailDate(now) + "\nMessage-ID: <" +
           uniquePart + "@" + domain +
           ">\nSubject: Encrypted message\nMIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n\n";
}

Answer DeliverByMail(const std::string& sender, const std::string& address, const std::string& message,
                     const Sendmail& sendmail) {
    std::string unique = UniqueMaildirName();
    unique = unique.substr(0, unique.rfind('.'));
    const std::string mail =
        MailHeaders(sender, address, static_cast<long long>(time(nullptr)), unique) + message;
    // "-i" keeps a line holding a single dot from ending the mail, and "--" keeps an address that
    // starts with "-" from being read as an option.
    const ChildRun run = RunBounded(sendmail.program, {sendmail.program, "-i", "-f", sender, "--", address},
                                    {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, mail, sendmail.seconds);
    const std::string program = sendmail.program + ": ";
    // The order matters: `status` tells nothing of a program that never ran, and one killed for
    // its time would otherwise be reported as ended by a signal.
    if (run.runError != 0) return Failed(program + "cannot run: " + std::strerror(run.runError));
    if (run.overTime)
        return Failed(program + "did not finish within " + std::to_string(sendmail.seconds) +
                      " s: it was killed");
    if (run.writeError != 0)
        return Failed(program + "stopped reading the mail: " + std::strerror(run.writeError));
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
        return Failed(program + ExitReport(run.status));
    return Sent("", false);
}
