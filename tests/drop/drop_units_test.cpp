// The drop's parts with logic of their own: which requests get JSON, the
// per-hour counter's window, Retry-After and file, the maildir name form,
// the mail headers, sendmail's bound, the settings file and the checks of a
// message against the drop's key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "crypt/message_writer.h"
#include "drop/answers/answer.h"
#include "drop/delivery/mail_delivery.h"
#include "drop/delivery/maildir_delivery.h"
#include "drop/message/message_check.h"
#include "drop/settings/drop_settings.h"
#include "drop/state/hourly_counter.h"

namespace {

TEST(DropAnswer, JsonOnlyWhenTheAcceptHeaderNamesIt) {
    const struct {
        const char* accept;
        bool json;
    } cases[] = {
        {nullptr, false},
        {"", false},
        {"application/json", true},
        {"Application/JSON", true},
        {"text/html, application/json;q=0.9", true},
        {" application/json ; charset=utf-8", true},
        {"text/html,application/xhtml+xml,*/*;q=0.8", false},
        {"application/jsonp", false},
        {"*/*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WantsJson(c.accept), c.json) << (c.accept ? c.accept : "(none)");
}

// A reason may quote a request's bytes: UTF-8 stays readable, control
// characters and bytes that are no UTF-8 are shown as the opener shows them.
TEST(DropAnswer, JsonShowsControlAndStrayBytesEscaped) {
    std::ostringstream out;
    WriteAnswer(out, Refusal(400, "a \"b\" \\ \n\x01\xc3\xa9\xff"), true, AnswerPage());
    EXPECT_EQ(out.str(),
              "Status: 400 Bad Request\r\nCache-Control: no-store\r\nContent-Type: application/json\r\n\r\n"
              "{\"sent\":false,\"text\":\"a \\\"b\\\" \\\\ \\\\x0a\\\\x01\xc3\xa9\\\\xff\"}\n");
}

// The HTML page of an answer, for the drop's form page `page`.
std::string HtmlAnswer(const Answer& answer, const AnswerPage& page = AnswerPage()) {
    std::ostringstream out;
    WriteAnswer(out, answer, false, page);
    const std::string text = out.str();
    return text.substr(text.find("\r\n\r\n") + 4);
}

// The page after a plain form post says where the text was encrypted, and
// offers no copy of the message to keep.
TEST(DropAnswer, SentPageSaysWhereTheTextWasEncrypted) {
    const struct {
        bool encryptedHere;
        const char* sentence;
    } cases[] = {
        {true, "Your text was encrypted on this server as it arrived and was never stored."},
        {false, "It arrived encrypted: this server never saw your text."},
    };
    for (const auto& c : cases) {
        const std::string page = HtmlAnswer(Sent("alice", c.encryptedHere));
        EXPECT_NE(
            page.find("<p class=\"sent\">Only the recipient can read it. " + std::string(c.sentence) +
                      "</p>\n<p class=\"next\">Nothing more to do. Close this window when you are done.</p>"),
            std::string::npos)
            << page;
        EXPECT_EQ(page.find("MESSAGE"), std::string::npos) << page;
        EXPECT_EQ(page.find("<textarea"), std::string::npos) << page;
    }
}

// Both pages carry the form page's title, its contact line and a link back
// to the form; without a contact line there is none.
TEST(DropAnswer, PagesCarryTheFormPagesTitleContactAndLink) {
    AnswerPage page;
    page.title = "Newsroom <tips>";
    page.contact = "Call 555 & ask for Ana";
    page.form = "/tips/?a=1&b=2";
    const std::string title = " \xe2\x80\x93 Newsroom &lt;tips&gt;</title>";
    const std::string link = "<p class=\"back\"><a href=\"/tips/?a=1&amp;b=2\">";
    const struct {
        Answer answer;
        std::string expected;
    } cases[] = {
        {Sent("alice", true), "<title>Your message was sent" + title},
        {Sent("alice", true), "<h1>Your message was sent</h1>"},
        {Sent("alice", true),
         "<p class=\"if-not-sent\">To reach the recipient another way: Call 555 &amp; ask for Ana</p>\n" +
             link + "Write another message</a></p>\n"},
        {Sent("alice", true),
         "<details class=\"details\">\n<summary>Details</summary>\n<p>It was encrypted for the key "
         "\xe2\x80\x9c"
         "alice\xe2\x80\x9d.</p>\n</details>\n"},
        {Sent("", true), "<p>It was encrypted for a key without a name.</p>"},
        {Refusal(400, "Bad."), "<title>Your message was not sent" + title},
        {Refusal(400, "Bad."), "<p class=\"if-not-sent\">If sending fails: Call 555 &amp; ask for Ana</p>\n" +
                                   link + "Back to the form</a></p>\n"},
        {Refusal(400, "Bad."), "<p>The server answered with status 400.</p>"},
    };
    for (const auto& c : cases) {
        const std::string shown = HtmlAnswer(c.answer, page);
        EXPECT_NE(shown.find(c.expected), std::string::npos) << c.expected << "\n" << shown;
    }
    const std::string plain = HtmlAnswer(Refusal(400, "Bad."));
    EXPECT_NE(plain.find("<title>Your message was not sent \xe2\x80\x93 Scrivlet</title>"),
              std::string::npos);
    EXPECT_NE(plain.find("<a href=\"/scrivlet/\">Back to the form</a>"), std::string::npos);
    EXPECT_EQ(plain.find("if-not-sent"), std::string::npos) << plain;
}

// A refusal with Retry-After says, in whole minutes rounded up, when to try
// again; the JSON answer keeps its text and the header says it.
TEST(DropAnswer, RefusalsSayWhenToTryAgain) {
    const struct {
        long seconds;
        const char* minutes;
    } cases[] = {
        {1, "1 minute"}, {60, "1 minute"}, {61, "2 minutes"}, {719, "12 minutes"}, {3600, "60 minutes"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MinutesToWait(c.seconds), c.minutes) << c.seconds;
        Answer full = Refusal(429, "Full.");
        full.retryAfter = c.seconds;
        EXPECT_NE(HtmlAnswer(full).find("<p class=\"hint\">Nothing was delivered. Try again in " +
                                        std::string(c.minutes) +
                                        ". Your browser\xe2\x80\x99s Back button returns to the form with "
                                        "your text.</p>"),
                  std::string::npos)
            << HtmlAnswer(full);
        std::ostringstream json;
        WriteAnswer(json, full, true, AnswerPage());
        EXPECT_EQ(json.str(),
                  "Status: 429 Too Many Requests\r\nCache-Control: no-store\r\nRetry-After: " +
                      std::to_string(c.seconds) +
                      "\r\nContent-Type: application/json\r\n\r\n{\"sent\":false,\"text\":\"Full.\"}\n");
    }
    EXPECT_NE(
        HtmlAnswer(Refusal(400, "Bad.")).find("<p class=\"hint\">Nothing was delivered. You can try again. "),
        std::string::npos);
}

TEST(DropAnswer, HtmlEscapesTheReason) {
    EXPECT_NE(HtmlAnswer(Refusal(400, "<script>&'\""))
                  .find("<p class=\"report\">&lt;script&gt;&amp;&#39;&quot;</p>"),
              std::string::npos);
}

// The HTML page shows what the JSON answer shows for a reason quoted from a
// request and for the key ID: no raw control byte or byte that is no UTF-8
// reaches a page declared UTF-8.
TEST(DropAnswer, HtmlShowsControlAndStrayBytesAsJsonDoes) {
    const std::string stray("\x1b[2J\x07\0\xff\xc3\xa9", 9);
    const std::string shown = "\\x1b[2J\\x07\\x00\\xff\xc3\xa9";
    const struct {
        Answer answer;
        std::string expected;
    } cases[] = {
        {Refusal(400, "ID <" + stray + ">"), "<p class=\"report\">ID &lt;" + shown + "&gt;</p>"},
        {Sent(stray, false), "encrypted for the key \xe2\x80\x9c" + shown + "\xe2\x80\x9d."},
    };
    for (const auto& c : cases)
        EXPECT_NE(HtmlAnswer(c.answer).find(c.expected), std::string::npos) << HtmlAnswer(c.answer);
}

class DropCounter : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/drop-counter-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(DropCounter, TakesPerHourInAnyHourAndSaysWhenTheNextFits) {
    HourlyCounter counter(dir_, 3);
    long retry = 0;
    std::string reason;
    EXPECT_EQ(counter.Reserve(1000, retry, reason), HourlyCounter::Outcome::kReserved);
    EXPECT_EQ(counter.Reserve(1100, retry, reason), HourlyCounter::Outcome::kReserved);
    EXPECT_EQ(counter.Reserve(1200, retry, reason), HourlyCounter::Outcome::kReserved);
    EXPECT_EQ(counter.Reserve(1300, retry, reason), HourlyCounter::Outcome::kFull);
    EXPECT_EQ(retry, 1000 + 3600 - 1300);
    // The first delivery leaves the hour one second later than 4599.
    EXPECT_EQ(counter.Reserve(4599, retry, reason), HourlyCounter::Outcome::kFull);
    EXPECT_EQ(retry, 1);
    EXPECT_EQ(counter.Reserve(4600, retry, reason), HourlyCounter::Outcome::kReserved);
}

TEST_F(DropCounter, AReleasedPlaceIsTakenAgain) {
    HourlyCounter counter(dir_, 1);
    long retry = 0;
    std::string reason;
    EXPECT_EQ(counter.Reserve(5000, retry, reason), HourlyCounter::Outcome::kReserved);
    EXPECT_EQ(counter.Reserve(5001, retry, reason), HourlyCounter::Outcome::kFull);
    EXPECT_TRUE(counter.Release(5000, reason));
    EXPECT_EQ(counter.Reserve(5002, retry, reason), HourlyCounter::Outcome::kReserved);
}

TEST_F(DropCounter, LinesThatAreNotTimesAreDropped) {
    std::ofstream(dir_ + "/deliveries") << "garbage\n-5\n99999999999999999999999\n\n7000\n";
    HourlyCounter counter(dir_, 2);
    long retry = 0;
    std::string reason;
    EXPECT_EQ(counter.Reserve(7001, retry, reason), HourlyCounter::Outcome::kReserved);
    EXPECT_EQ(counter.Reserve(7002, retry, reason), HourlyCounter::Outcome::kFull);
    std::ifstream file(dir_ + "/deliveries");
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "7000\n7001\n");
}

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Lines past the 64-bit range are dropped like any line that is no time. A
// time after now (written while the clock ran ahead) counts as now and is
// written back so, so it blocks for an hour at most, never for ever.
TEST_F(DropCounter, NoLineStopsTheDropForMoreThanAnHour) {
    const struct {
        const char* file;
        long perHour;
        HourlyCounter::Outcome outcome;
        long retry;
        const char* kept;
    } cases[] = {
        {"99999999999999999999\n7000\n", 2, HourlyCounter::Outcome::kReserved, 0, "7000\n7001\n"},
        {"9223372036854775808\n", 1, HourlyCounter::Outcome::kReserved, 0, "7001\n"},
        {"18446744073709551616\n", 1, HourlyCounter::Outcome::kReserved, 0, "7001\n"},
        {"9223372036854775807\n", 1, HourlyCounter::Outcome::kFull, 3600, "7001\n"},
        {"8202568488\n", 1, HourlyCounter::Outcome::kFull, 3600, "7001\n"},
        {"9000\n7000\n", 3, HourlyCounter::Outcome::kReserved, 0, "7000\n7001\n7001\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir_ + "/deliveries") << c.file;
        HourlyCounter counter(dir_, c.perHour);
        long retry = 0;
        std::string reason;
        EXPECT_EQ(counter.Reserve(7001, retry, reason), c.outcome) << c.file << reason;
        EXPECT_EQ(retry, c.retry) << c.file;
        EXPECT_EQ(FileText(dir_ + "/deliveries"), c.kept) << c.file;
        EXPECT_EQ(counter.Reserve(7001 + 3600 * 2, retry, reason), HourlyCounter::Outcome::kReserved)
            << c.file;
    }
}

// The times tell when someone wrote: only the drop's user reads them.
TEST_F(DropCounter, TheFileIsTheOwnersAlone) {
    umask(022);
    HourlyCounter counter(dir_, 2);
    long retry = 0;
    std::string reason;
    ASSERT_EQ(counter.Reserve(5000, retry, reason), HourlyCounter::Outcome::kReserved) << reason;
    struct stat status {};
    ASSERT_EQ(stat((dir_ + "/deliveries").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A link planted where the counter writes its next file is replaced, never
// followed: the file it names keeps its text.
TEST_F(DropCounter, APlantedLinkIsNotFollowed) {
    std::ofstream(dir_ + "/victim") << "precious\n";
    ASSERT_EQ(symlink((dir_ + "/victim").c_str(), (dir_ + "/deliveries.new").c_str()), 0);
    HourlyCounter counter(dir_, 2);
    long retry = 0;
    std::string reason;
    EXPECT_EQ(counter.Reserve(5000, retry, reason), HourlyCounter::Outcome::kReserved) << reason;
    EXPECT_EQ(FileText(dir_ + "/victim"), "precious\n");
    EXPECT_EQ(FileText(dir_ + "/deliveries"), "5000\n");
    struct stat status {};
    EXPECT_NE(lstat((dir_ + "/deliveries.new").c_str(), &status), 0);
}

// Whoever else may write the state folder could plant links or times in it.
TEST_F(DropCounter, AStateFolderOthersMayWriteIsRefused) {
    const struct {
        mode_t mode;
        const char* shown;  // empty when the folder is taken
    } cases[] = {
        {0700, ""}, {0750, ""}, {0755, ""}, {0770, "770"}, {0702, "702"}, {0777, "777"}, {01777, "1777"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(dir_.c_str(), c.mode), 0);
        HourlyCounter counter(dir_, 1000);
        long retry = 0;
        std::string reason;
        const std::string refused = std::string("'") + dir_ +
                                    "' may be written by others than its owner (mode " + c.shown +
                                    "): only the drop's user may write it";
        EXPECT_EQ(counter.Reserve(5000, retry, reason),
                  *c.shown ? HourlyCounter::Outcome::kFailed : HourlyCounter::Outcome::kReserved)
            << c.shown;
        EXPECT_EQ(reason, *c.shown ? refused : "") << c.shown;
        EXPECT_EQ(counter.Release(5000, reason), !*c.shown) << c.shown;
    }
}

TEST_F(DropCounter, AStateFolderThatIsNotThereFails) {
    HourlyCounter counter(dir_ + "/missing", 2);
    long retry = 0;
    std::string reason;
    EXPECT_EQ(counter.Reserve(1, retry, reason), HourlyCounter::Outcome::kFailed);
    EXPECT_EQ(reason, "cannot lock '" + dir_ + "/missing/deliveries.lock': No such file or directory");
}

TEST(DropMaildir, NamesFollowTheMaildirFormAndDiffer) {
    const std::regex form(R"([0-9]+\.R[0-9a-f]{16}\.[^/:]+)");
    const std::string first = UniqueMaildirName();
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    EXPECT_NE(first, UniqueMaildirName());
}

TEST(DropMail, HeadersComeFromTheSettings) {
    EXPECT_EQ(MailHeaders("drop@example.org", "tips@example.org", 1797400000, "1797400000.M1P2R3"),
              "From: drop@example.org\nTo: tips@example.org\nDate: Wed, 16 Dec 2026 05:46:40 +0000\n"
              "Message-ID: <1797400000.M1P2R3@example.org>\nSubject: Encrypted message\nMIME-Version: 1.0\n"
              "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: 7bit\n\n");
}

// A folder for one test, removed with what it holds.
class Folder {
public:
    Folder() {
        char folder[] = "/tmp/drop-units-XXXXXX";
        if (mkdtemp(folder) != nullptr) path_ = folder;
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A program that stands where sendmail would: it notes its process ID,
// starts a helper in its process group, and hangs. Both hold the write end
// of `alive`, so its read end ends only once both are gone.
std::string HangingSendmail(const Folder& folder, const std::string& beforeHanging) {
    const std::string path = folder / "sendmail";
    std::ofstream(path) << "#!/bin/sh\necho $$ >" << folder / "pid"
                        << "\n"
                        << beforeHanging << "\nsleep 3600 &\nwait\n";
    chmod(path.c_str(), 0755);
    return path;
}

// The read end sees its end only once every holder of the write end is gone.
class Liveness {
public:
    Liveness() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(pipe(fds), 0);
        reading_ = fds[0];
        writing_ = fds[1];
    }
    ~Liveness() {
        close(reading_);
        close(writing_);
    }
    // Returns once every process that inherited the write end has ended.
    bool AllEnded() {
        close(writing_);
        writing_ = -1;
        char byte = 0;
        return read(reading_, &byte, 1) == 0;
    }

private:
    int reading_;
    int writing_;
};

pid_t PidIn(const std::string& path) {
    pid_t pid = 0;
    std::ifstream(path) >> pid;
    return pid;
}

// A sendmail that hangs, whether it has taken the mail or never reads it
// (the mail larger than a pipe holds), is killed with what it started once
// its time is up and reaped, and the delivery fails as any failed sendmail.
TEST(DropMail, AHangingSendmailIsKilledAtItsBound) {
    const struct {
        const char* name;
        const char* beforeHanging;
    } cases[] = {
        {"takes the mail", "cat >/dev/null"},
        {"never reads", ""},
    };
    for (const auto& c : cases) {
        const Folder folder;
        Liveness liveness;
        const Sendmail standIn{HangingSendmail(folder, c.beforeHanging), 1};
        const Answer answer =
            DeliverByMail("drop@example.org", "tips@example.org", std::string(1 << 20, 'm'), standIn);
        EXPECT_EQ(answer.status, 503) << c.name;
        EXPECT_EQ(answer.text, "The message could not be delivered; try again later.") << c.name;
        const pid_t pid = PidIn(folder / "pid");
        ASSERT_GT(pid, 0) << c.name;
        errno = 0;
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << c.name << ": not reaped";
        EXPECT_EQ(errno, ECHILD) << c.name;
        EXPECT_TRUE(liveness.AllEnded()) << c.name;
    }
}

// A signal that ends the drop while sendmail runs ends sendmail and what it
// started first: they are in a process group of their own, which the
// signal's sender does not reach.
TEST(DropMail, ASignalThatEndsTheDropEndsSendmailFirst) {
    const Folder folder;
    Liveness liveness;
    const pid_t drop = fork();
    if (drop == 0) {
        DeliverByMail("drop@example.org", "tips@example.org", "MESSAGE",
                      Sendmail{HangingSendmail(folder, "cat >/dev/null"), 3600});
        _exit(0);
    }
    while (PidIn(folder / "pid") == 0) usleep(10000);
    kill(drop, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(drop, &status, 0), drop);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(liveness.AllEnded());
}

TEST(DropSettingsFile, PlainAddressesOnly) {
    for (const char* good : {"tips@example.org", "a.b+c@localhost", "x_y@mail-1.example.org"})
        EXPECT_TRUE(IsPlainAddress(good)) << good;
    for (const char* bad :
         {"", "tips", "-f@example.org", "a b@example.org", "Eve <e@x.org>", "a@b@c", "a@.org", "a@org.",
          "a@ex ample.org", "a@example.org\nBcc: x@y.org", "\"a\"@x.org"})
        EXPECT_FALSE(IsPlainAddress(bad)) << bad;
}

TEST(DropSettingsFile, DefaultsAndValues) {
    DropSettings settings;
    std::string reason;
    ASSERT_TRUE(
        ParseDropSettings("  # comment\n\nkey=/k\r\ndeliver =  mail  tips@example.org \nsender = d@x.org\n"
                          "state = /s\n",
                          settings, reason))
        << reason;
    EXPECT_EQ(settings.keyFile, "/k");
    EXPECT_EQ(settings.delivery, DeliveryKind::kMail);
    EXPECT_EQ(settings.address, "tips@example.org");
    EXPECT_EQ(settings.sender, "d@x.org");
    EXPECT_EQ(settings.perHour, 60);
    EXPECT_EQ(settings.stateDir, "/s");
    EXPECT_EQ(settings.page.title, "Scrivlet");
    EXPECT_EQ(settings.page.contact, "");
    EXPECT_EQ(settings.page.form, "/scrivlet/");
    EXPECT_FALSE(ParseDropSettings("per-hour = 100001\n", settings, reason));
    EXPECT_EQ(reason, "line 1: per-hour must be a whole number from 1 to 100000");
    EXPECT_FALSE(ParseDropSettings("per-hour = 12x\n", settings, reason));
    EXPECT_EQ(reason, "line 1: per-hour must be a whole number from 1 to 100000");
}

// The drop's own pages take the form page's title, contact line and URL.
TEST(DropSettingsFile, PageSettings) {
    const std::string base = "key = /k\ndeliver = maildir /m\nstate = /s\n";
    DropSettings settings;
    std::string reason;
    ASSERT_TRUE(ParseDropSettings(base + "title = Newsroom tips\ncontact = Call 555 0100, ask for Ana\n"
                                         "form = https://example.org/tips/?a=1&b=2\n",
                                  settings, reason))
        << reason;
    EXPECT_EQ(settings.page.title, "Newsroom tips");
    EXPECT_EQ(settings.page.contact, "Call 555 0100, ask for Ana");
    EXPECT_EQ(settings.page.form, "https://example.org/tips/?a=1&b=2");
    const std::string badForm =
        "line 4: form must be the form page's URL, a path starting with \"/\" or an http(s) URL, without "
        "spaces "
        "or quotes";
    const struct {
        const char* line;
        std::string reason;
    } cases[] = {
        {"title =", "line 4: title must not be empty"},
        {"form = tips/", badForm},
        {"form = /a b/", badForm},
        {"form = /a\"b", badForm},
        {"form = javascript:alert(1)", badForm},
        {"form = ftp://example.org/", badForm},
        {"form =", badForm},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseDropSettings(base + c.line + "\n", settings, reason)) << c.line;
        EXPECT_EQ(reason, c.reason) << c.line;
    }
}

// The group that reads the maildir: a name from /etc/group or a number.
TEST(DropSettingsFile, GroupByNameOrNumber) {
    const std::string base = "key = /k\ndeliver = maildir /m\nstate = /s\n";
    DropSettings settings;
    std::string reason;
    ASSERT_TRUE(ParseDropSettings(base, settings, reason)) << reason;
    EXPECT_FALSE(settings.group.has_value());
    const struct {
        const char* line;
        gid_t group;
    } taken[] = {{"group = root", 0}, {"group = 4242", 4242}, {"group=0", 0}};
    for (const auto& c : taken) {
        ASSERT_TRUE(ParseDropSettings(base + c.line + "\n", settings, reason)) << c.line << ": " << reason;
        EXPECT_EQ(settings.group, std::optional<gid_t>(c.group)) << c.line;
    }
    for (const char* line : {"group = no-such-group-here", "group =", "group = 12345678901", "group = ro"}) {
        EXPECT_FALSE(ParseDropSettings(base + line + "\n", settings, reason)) << line;
        EXPECT_EQ(reason, "line 4: group must be a group of this system, by name or number") << line;
    }
}

// A "#" that could be read as a comment after a value is refused; one
// inside a word is the value's.
TEST(DropSettingsFile, CommentsOnlyOnLinesOfTheirOwn) {
    const std::string ambiguous =
        "line 2: a \"#\" at the start of a value or after a space in it reads as a comment: put comments on "
        "lines of their own";
    const struct {
        const char* line;
        std::string reason;
    } cases[] = {
        {"deliver = maildir /srv/drop # the tips", ambiguous},
        {"deliver = maildir /srv/drop\t#", ambiguous},
        {"per-hour = 60 # an hour", ambiguous},
        {"sender = # none yet", ambiguous},
        {"deliver = mail a#b@example.org", ""},
        {"deliver = maildir /srv/drop#2", ""},
    };
    for (const auto& c : cases) {
        DropSettings settings;
        std::string reason;
        const std::string text = std::string("key = /k\n") + c.line + "\nstate = /s\nsender = d@x.org\n";
        const bool taken = ParseDropSettings(text, settings, reason);
        EXPECT_EQ(reason, c.reason) << c.line;
        EXPECT_EQ(taken, c.reason.empty()) << c.line;
    }
}

// The expiry needs only the state folder and keep-days: a drop not set up
// yet has none, and every line is still checked.
TEST(DropSettingsFile, TheExpiryNeedsNoKeyNorDelivery) {
    const struct {
        const char* text;
        bool taken;
        const char* stateDir;
        std::string reason;
    } cases[] = {
        {"# every line a comment\n", true, "", ""},
        {"state = /s\nkeep-days = 5\n", true, "/s", ""},
        {"deliver = mail a@example.org\nstate = /s\n", true, "/s", ""},
        {"state = /s\nkeep-days = 0\n", false, "", "line 2: keep-days must be a whole number from 1 to 3650"},
        {"state = s\n", false, "", "line 1: state must be the absolute path of a folder"},
        {"per-hour = 5\nper-hour-no-script = 6\n", false, "",
         "per-hour-no-script must not be more than per-hour (5)"},
    };
    for (const auto& c : cases) {
        DropSettings settings;
        std::string reason;
        EXPECT_EQ(ParseDropSettings(c.text, settings, reason, SettingsUse::kExpiry), c.taken) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        if (c.taken) {
            EXPECT_EQ(settings.stateDir, c.stateDir) << c.text;
        }
    }
    DropSettings settings;
    std::string reason;
    EXPECT_FALSE(ParseDropSettings("state = /s\nkeep-days = 5\n", settings, reason));
    EXPECT_EQ(reason, "no \"key\" is set");
}

std::string KeyHex1024() {
    std::ifstream file(SCRIVLET_TESTDATA "/keys/rsa1024.hex");
    std::string hex;
    std::getline(file, hex);
    return hex;
}

std::string MessageFor(const std::string& keyId) {
    std::istringstream text("a text for the drop");
    std::ostringstream message;
    EXPECT_TRUE(WriteMessage(text, message, KeyHex1024(), keyId));
    return message.str();
}

// Whatever white space ends the key's ID, the ID line reads without it and
// its bytes are the key's own: the messages the writer writes for the key
// pass.
TEST(DropMessageCheck, TakesMessagesForItsKeyWhateverItsIdEndsIn) {
    for (const std::string id : {"alice", "", "alice ", "alice\t", "alice \t", "Jos\xc3\xa9"}) {
        const DropKey key{KeyLine{id, KeyHex1024(), true}, 128};
        EXPECT_EQ(CheckDropMessage(MessageFor(id), key), "") << id;
    }
}

TEST(DropMessageCheck, RefusesAControlByteTheWriterDidNotWrite) {
    const DropKey key{KeyLine{"alice", KeyHex1024(), true}, 128};
    std::string message = MessageFor("alice");
    message.insert(message.find("ID:alice\n") + 8, "\t");
    EXPECT_EQ(CheckDropMessage(message, key),
              "its line 3 holds the byte 0x09; a message holds only printable ASCII and line feeds");
}

}  // namespace
