/*
 * Mails a message by starting sendmail directly, without a shell, and writing headers and body
 * into a pipe that is its standard input. DeliverByMail runs the whole course: build the mail,
 * spawn, write, close the pipe, wait, judge the exit. Success needs both a complete write and exit
 * status 0; otherwise Failed logs why and answers 503.
 */
#include "drop/mail_delivery.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "common/globals.h"
#include "drop/drop_texts.h"
#include "drop/maildir_delivery.h"
#include "posix/descriptor.h"
#include "posix/write_all.h"

namespace {

Answer Failed(const std::string& reason) {
    std::cerr << gProgramName << ": " << kSendmail << ": " << reason << std::endl;
    return Refusal(503, kNotDelivered);
}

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

// The exit code and the signal number are each meaningful only after their own test, so status 75
// gives "ended with status 75" and a kill gives "ended by signal 9".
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

Answer DeliverByMail(const std::string& sender, const std::string& address, const std::string& message) {
    std::string unique = UniqueMaildirName();
    // Drops the name's last dot and what follows: "1700000000.R00000000000000ff.mx" leaves
    // "1700000000.R00000000000000ff" for the Message-ID.
    unique = unique.substr(0, unique.rfind('.'));
    const std::string mail =
        MailHeaders(sender, address, static_cast<long long>(time(nullptr)), unique) + message;

    int pipeFds[2];
    // Close-on-exec keeps the writing end out of sendmail, which would otherwise hold its own
    // input open and never see its end. The copy that dup2 makes on standard input does not carry
    // the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return Failed(std::string("no pipe: ") + std::strerror(errno));
    Descriptor reading(pipeFds[0]);
    Descriptor writing(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reading.get(), STDIN_FILENO);
    // Whatever sendmail prints goes to the drop's log, never into the answer.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    std::vector<std::string> args = {kSendmail, "-i", "-f", sender, "--", address};
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn is
    // done.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kSendmail, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, sendmail holds the reading end alone, so a write cannot block for
    // ever on a full pipe after it has gone.
    reading.Close();
    if (spawned != 0) return Failed(std::string("cannot run: ") + std::strerror(spawned));
    const int writeError = WriteAll(writing.get(), mail.data(), mail.size());
    // sendmail reads the mail to its end only once the pipe is closed.
    writing.Close();
    int status = 0;
    // The wait comes before `writeError` is looked at, so that a sendmail which stopped reading
    // early is still reaped. A signal that interrupts the wait only starts it again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (writeError != 0) return Failed(std::string("stopped reading the mail: ") + std::strerror(writeError));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failed(ExitReport(status));
    return Sent(message, "", false);
}
