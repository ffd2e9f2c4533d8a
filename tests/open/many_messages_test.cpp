// Many messages in one run: message files, mails and mailboxes, maildirs;
// texts to standard output under header lines or each to its own file; one
// line per item on standard error; an item that fails never stops the rest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "opener_run.h"

namespace {

// The item lines count bytes, so a change here must follow there: kTextA is 34 characters and a
// line feed, 35 bytes, and kTextB is 50 bytes with no line feed. One text of each kind shows where
// the opener adds a line feed of its own.
const std::string kTextA = "Meet me at the north gate at nine.\n";
const std::string kTextB = "No key ID on this one, and no line feed at its end";
// These are the seconds given to OpenSslMessage, in UTC: 1800000000 is 2027-01-15T08:00:00Z and
// 1800000060 is one minute later. The stamps are the same times without separators, as they stand
// in a saved file's name.
const std::string kDateA = "2027-01-15T08:00:00Z";
const std::string kDateB = "2027-01-15T08:01:00Z";
const std::string kStampA = "20270115T080000Z";
const std::string kStampB = "20270115T080100Z";

// Built once by OpenSSL's command line, with known dates.
const std::string& MessageA() {
    // The static local runs the script at the first call, inside a test, so a failed run is
    // reported there; later callers share the result.
    static const std::string message = OpenSslMessage("rsa2048", kTextA, "alice", 1800000000);
    return message;
}
const std::string& MessageB() {
    static const std::string message = OpenSslMessage("rsa2048", kTextB, "", 1800000060);
    return message;
}

// A letter of the text block changed: the fingerprint no longer matches.
std::string Damaged(std::string message) {
    size_t letter = message.find("**\n") + 3;
    while (!std::isalpha(static_cast<unsigned char>(message[letter]))) ++letter;
    // Flipping bit 0x20 swaps the case of an ASCII letter: 'a' (0x61) becomes 'A' (0x41). The
    // result is still a letter that base64 allows, so the fault found is the fingerprint's and not
    // a malformed block.
    message[letter] ^= 0x20;
    return message;
}

// "From:" with a colon is an ordinary mail header; the line that begins a mail in a mailbox is the
// "From " with a space that MailboxPart puts in front.
std::string Mail(const std::string& body) {
    return "From: tips@example.org\nSubject: a tip\n\n" + body;
}

// One mail in a mailbox, as a delivery program appends it.
std::string MailboxPart(const std::string& body, bool withHeaders = true) {
    // The closing line feed keeps the next part's "From " at the start of a line even when the
    // body does not end in one. Pass false for withHeaders when the body brings its own header
    // lines.
    return "From tips@example.org Fri Jan 15 08:02:00 2027\n" + (withHeaders ? Mail(body) : body) + "\n";
}

// Puts "> " before each line, as a reply quotes a message; the opener has to look past these marks
// to find it.
std::string Quoted(const std::string& message) {
    std::string quoted = "On Friday someone wrote:\n";
    for (const std::string& line : SplitLines(message)) quoted += "> " + line + "\n";
    return quoted;
}

// Option and file name form one argument, so kKey fits both the argument lists and the shell
// command lines below.
const std::string kKey = "-k" + KeyPem("rsa2048");
const std::string kFingerprintFault =
    "the fingerprint does not match the text: the message was altered or damaged";

// The damaged mail gets no header on standard output but keeps its number, so the quoted one after
// it is box #3. One failed item is enough for status 1, though the other three open.
TEST(ManyMessages, GoToStandardOutputUnderHeaderLines) {
    TempDir dir;
    WriteFile(dir / "one.msg", MessageA());
    WriteFile(dir / "box",
              MailboxPart(MessageB()) + MailboxPart(Damaged(MessageA())) + MailboxPart(Quoted(MessageA())));
    const ProcessResult result = RunOpener({"--all", kKey, "one.msg", "box"}, "", dir.path());
    EXPECT_EQ(result.status, 1);
    // A blank line parts the items. kTextA ends in a line feed, so one more makes the blank line;
    // kTextB has none, so two follow it, the first to end its own line.
    EXPECT_EQ(result.out, "==> one.msg #1: key ID \"alice\", written " + kDateA + " <==\n" + kTextA +
                              "\n==> box #1: no key ID, written " + kDateB + " <==\n" + kTextB +
                              "\n\n==> box #3: key ID \"alice\", written " + kDateA + " <==\n" + kTextA);
    EXPECT_EQ(result.err, "scrivlet-open: one.msg #1: written " + kDateA + ", 35 bytes\n" +
                              "scrivlet-open: box #1: written " + kDateB + ", 50 bytes\n" +
                              "scrivlet-open: box #2: " + kFingerprintFault + "\n" +
                              "scrivlet-open: box #3: written " + kDateA + ", 35 bytes\n");
}

// Standard input is a mailbox too; -i shows the details under each header.
TEST(ManyMessages, DetailsOfAMailboxOnStandardInput) {
    const ProcessResult result =
        RunOpener({"--all", "-i", kKey}, MailboxPart(MessageA()) + MailboxPart(MessageB()));
    EXPECT_EQ(result.status, 0) << result.err;
    // With no file named, items are counted under "standard input". The details take the text's
    // place, and a missing key ID leaves "Key ID:" with no space after it.
    EXPECT_EQ(result.out, "==> standard input #1: key ID \"alice\", written " + kDateA +
                              " <==\nKey ID: alice\nWritten: " + kDateA +
                              "\n\n==> standard input #2: no key ID, written " + kDateB +
                              " <==\nKey ID:\nWritten: " + kDateB + "\n");
}

// The --to option alone makes this a run over many messages. The number in a file name counts up
// per stamp, not per input: the two copies of MessageA get -0001 and -0002, while MessageB starts
// at -0001 again.
TEST(ManyMessages, EachTextToItsOwnFileNamedByItsDate) {
    TempDir dir;
    WriteFile(dir / "one.msg", MessageA());
    WriteFile(dir / "box", MailboxPart(MessageA()) + MailboxPart(MessageB()));
    // Options stand after the inputs as well as before them.
    const ProcessResult first = RunOpener({kKey, "one.msg", "box", "--to", "texts"}, "", dir.path());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "scrivlet-open: one.msg #1: written " + kDateA + ", 35 bytes, saved as texts/" +
                             kStampA + "-0001.txt\n" + "scrivlet-open: box #1: written " + kDateA +
                             ", 35 bytes, saved as texts/" + kStampA + "-0002.txt\n" +
                             "scrivlet-open: box #2: written " + kDateB + ", 50 bytes, saved as texts/" +
                             kStampB + "-0001.txt\n");
    // The run created this folder itself. Mode 0700 here and 0600 on the files below keep the
    // opened texts to the user who ran it.
    EXPECT_EQ(ModeOf(dir / "texts"), 0700u);
    // A second run never takes a name that is there.
    const ProcessResult second = RunOpener({kKey, "--to=texts", "one.msg"}, "", dir.path());
    EXPECT_EQ(second.status, 0) << second.err;
    const std::vector<std::string> expected = {kStampA + "-0001.txt", kStampA + "-0002.txt",
                                               kStampA + "-0003.txt", kStampB + "-0001.txt"};
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "texts"))
        found.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    for (const std::string& name : expected) {
        EXPECT_EQ(ModeOf(dir / "texts/" + name), 0600u) << name;
        EXPECT_EQ(ReadFile(dir / "texts/" + name), name.find(kStampB) == 0 ? kTextB : kTextA) << name;
    }
}

// Sets the times by hand, because files written within one test lie too close together to be
// ordered reliably. ASSERT_EQ returns from this helper only, so the calling test runs on after a
// failure here.
void WriteArrival(const std::string& path, const std::string& bytes, time_t when) {
    WriteFile(path, bytes);
    const struct utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Oldest first; a message moves to cur/ once its text is saved, a damaged
// one stays in new/; without --to nothing moves.
TEST(ManyMessages, AMaildirsNewMessagesMoveToCurOnceSaved) {
    TempDir dir;
    for (const char* folder : {"md", "md/new", "md/cur", "md/tmp"})
        ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
    // The files are created in another order than their times, so that creation order cannot pass
    // for arrival order. 3.late holds a mailbox part and 1.early a bare message: both forms must
    // open.
    WriteArrival(dir / "md/new/3.late", MailboxPart(MessageB()), 1800000300);
    WriteArrival(dir / "md/new/1.early", MessageA(), 1800000100);
    WriteArrival(dir / "md/new/2.damaged", Damaged(MessageA()), 1800000200);

    const ProcessResult shown = RunOpener({kKey, "--maildir", "md"}, "", dir.path());
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "==> md/new/1.early #1: key ID \"alice\", written " + kDateA + " <==\n" + kTextA +
                             "\n==> md/new/3.late #1: no key ID, written " + kDateB + " <==\n" + kTextB +
                             "\n");
    // Showing a text leaves its message in new/, so the run with --to below finds all three again.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "md/cur"));

    const ProcessResult saved = RunOpener({kKey, "--maildir=md", "--to", "texts"}, "", dir.path());
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(saved.err, "scrivlet-open: md/new/1.early #1: written " + kDateA +
                             ", 35 bytes, saved as texts/" + kStampA + "-0001.txt\n" +
                             "scrivlet-open: md/new/2.damaged #1: " + kFingerprintFault + "\n" +
                             "scrivlet-open: md/new/3.late #1: written " + kDateB +
                             ", 50 bytes, saved as texts/" + kStampB + "-0001.txt\n");
    std::vector<std::string> names;
    for (const char* folder : {"md/new", "md/cur"})
        for (const auto& entry : std::filesystem::directory_iterator(dir / folder))
            names.push_back(std::string(folder) + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // ":2,S" is the maildir suffix of a message that has been seen. The damaged one keeps its
    // plain name in new/, where a later run takes it up again.
    EXPECT_EQ(names,
              (std::vector<std::string>{"md/cur/1.early:2,S", "md/cur/3.late:2,S", "md/new/2.damaged"}));

    // The two saved messages are no longer in new/, so they are not saved twice; the damaged one
    // alone keeps the status at 1.
    const ProcessResult again = RunOpener({kKey, "--maildir", "md", "--to", "texts"}, "", dir.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "scrivlet-open: md/new/2.damaged #1: " + kFingerprintFault + "\n");
}

// Having nothing to open is no failure: an empty new/ gives a line and status 0, while a folder
// that cannot be opened gives status 1.
TEST(ManyMessages, AnEmptyMaildirAndAMissingOne) {
    TempDir dir;
    for (const char* folder : {"md", "md/new", "md/cur", "md/tmp"})
        ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
    const ProcessResult empty = RunOpener({kKey, "--maildir", "md"}, "", dir.path());
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "scrivlet-open: md/new: no new messages\n");
    const ProcessResult missing = RunOpener({kKey, "--maildir", "gone", "--to", "texts"}, "", dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "scrivlet-open: Failed to open folder 'gone/new': No such file or directory\n");
}

// What a mail program makes of a forwarded message: "=" as "=3D", long
// lines broken with "=" at their ends.
std::string QuotedPrintable(const std::string& text) {
    std::string encoded;
    size_t column = 0;
    for (const char c : text) {
        const std::string piece = c == '=' ? "=3D" : std::string(1, c);
        // A line holds up to 75 characters, and the "=" of a soft break makes 76, the format's
        // limit. A piece is never split: with 74 on the line, "=3D" would make 77, so the break
        // comes first and "=3D" starts the next line.
        if (c == '\n') {
            column = 0;
        } else if (column + piece.size() > 75) {
            encoded += "=\n";
            column = 0;
        }
        encoded += piece;
        if (c != '\n') column += piece.size();
    }
    return encoded;
}

// OpenSSL's command line breaks base64 into short lines and ends the last with a line feed, so a
// boundary line can follow directly.
std::string Base64Body(const std::string& text) {
    TempDir dir;
    WriteFile(dir / "text", text);
    return Shell("openssl base64 -in text", dir.path());
}

TEST(ManyMessages, MailBodiesAreDecodedBeforeTheMessageIsLookedFor) {
    const std::string headers = "From: tips@example.org\nSubject: Fwd: a tip\nMIME-Version: 1.0\n";
    // Each mail holds MessageA once, wrapped differently. Small variations are cases too: an
    // encoding name in mixed case, a header folded onto a second line, a boundary with and without
    // quotes, and neighbouring parts that hold no message. The mailbox case passes false because
    // its header lines are already in the body.
    const std::pair<std::string, std::string> mails[] = {
        {"quoted-printable", headers + "Content-Transfer-Encoding: Quoted-Printable\n\n" +
                                 QuotedPrintable("Forwarded:\n" + MessageA())},
        {"base64",
         headers + "Content-Transfer-Encoding:\n base64\n\n" + Base64Body("Forwarded:\r\n" + MessageA())},
        {"a multipart alternative",
         headers +
             "Content-Type: multipart/alternative; boundary=\"b1\"\n\nPreamble.\n--b1\n"
             "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
             "Just a note, no message here =E2=80=94 see below.\n--b1\n"
             "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
             QuotedPrintable("---------- Forwarded message ---------\n" + MessageA()) +
             "\n--b1\nContent-Type: text/html\nContent-Transfer-Encoding: base64\n\nPGI+PC9iPg==\n--b1--\n"},
        {"forwarded as an attachment",
         headers +
             "Content-Type: multipart/mixed; boundary=outer\n\n--outer\nContent-Type: text/plain\n\n"
             "See the attached mail.\n--outer\nContent-Type: message/rfc822\n\n"
             "From: tips@example.org\nContent-Transfer-Encoding: base64\n\n" +
             Base64Body(MessageA()) + "--outer--\n"},
        {"in a mailbox", MailboxPart(headers + "Content-Transfer-Encoding: quoted-printable\n\n" +
                                         QuotedPrintable(MessageA()),
                                     false)},
    };
    for (const auto& [name, mail] : mails) {
        TempDir dir;
        WriteFile(dir / "mail.eml", mail);
        const ProcessResult many = RunOpener({"--all", kKey, "mail.eml"}, "", dir.path());
        EXPECT_EQ(many.status, 0) << name << ": " << many.err;
        // The whole of standard error is compared: a part without a message must add neither a
        // line nor a number, so MessageA is #1 in each mail.
        EXPECT_EQ(many.err, "scrivlet-open: mail.eml #1: written " + kDateA + ", 35 bytes\n") << name;
        // A single run opens it too, and prints what it always printed.
        const ProcessResult single = RunOpener({kKey, "mail.eml"}, "", dir.path());
        EXPECT_EQ(single.status, 0) << name << ": " << single.err;
        EXPECT_EQ(single.out, kTextA) << name;
    }
}

TEST(ManyMessages, AQuotedPrintableBodyWithoutItsHeaderGetsAHint) {
    // Nothing declares the encoding here, so "=3D" reaches the key block undecoded and fails as
    // base64. The opener adds the hint to that fault's line and still gives status 1.
    const ProcessResult result = RunOpener({kKey}, QuotedPrintable(MessageA()));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "scrivlet-open: " +
                  std::string("the message is damaged at line 9: the key block is not valid base64") +
                  " (it looks quoted-printable, \"=3D\" standing for \"=\": open the mail saved whole, "
                  "with its header lines, or the message as it was sent)\n");
}

// Standard input without end, as a message or as a mailbox: reading stops at
// the bound a single run has, with its line.
TEST(ManyMessages, StandardInputWithoutEndStopsAtTheBound) {
    for (const std::string& source : {"yes", "{ echo 'From x@example.org'; yes; }"}) {
        TempDir dir;
        // Under pipefail a pipe's status is that of its rightmost failing command, so the opener's
        // 1 is shown even when yes is ended by the broken pipe. "|| echo $?" turns the failure
        // into output, since Shell expects status 0 of the whole line.
        const std::string status = Shell(
            source + " | scrivlet-open --all " + kKey + " > out 2> err && echo 0 || echo $?", dir.path());
        EXPECT_EQ(status, "1\n") << source;
        EXPECT_EQ(ReadFile(dir / "err"),
                  "scrivlet-open: standard input #1: the input runs past 16 MiB (16777216 bytes) without the "
                  "end of "
                  "a message; a message that large opens only from a file\n")
            << source;
        EXPECT_EQ(ReadFile(dir / "out"), "") << source;
    }
}

// A mailbox many times larger than the memory the process may have opens
// whole: memory stays near the largest message, not the mailbox.
TEST(ManyMessages, AMailboxLargerThanMemoryOpensMessageByMessage) {
#ifdef SCRIVLET_SANITIZED
    GTEST_SKIP() << "AddressSanitizer cannot start under a memory limit";
#endif
    TempDir dir;
    const std::string text(1 << 20, 'x');
    // One message is written and then repeated, so the writer runs once and not 48 times.
    const std::string part = MailboxPart(WriteMessage("rsa2048", "bulk", text + "\n"));
    {
        // The inner block frees the test's own copy of the mailbox before the opener starts.
        std::string box;
        for (int i = 0; i < 48; ++i) box += part;
        WriteFile(dir / "box", box);
    }
    // ulimit -v counts in KiB, so 32768 is 32 MiB of address space, less than half of this file.
    // The limit binds the bash that Shell starts and its children, not the test itself.
    ASSERT_GT(std::filesystem::file_size(dir / "box"), size_t{64} << 20);
    const std::string status =
        Shell("ulimit -v 32768; scrivlet-open --all " + kKey + " box > /dev/null 2> err && echo 0 || echo $?",
              dir.path());
    const std::string err = ReadFile(dir / "err");
    EXPECT_EQ(status, "0\n") << err;
    const std::string last = "scrivlet-open: box #48: written ";
    // The search from size() - 2 skips the final line feed, so the right side is where the last
    // line starts: for "a\nb\n" it finds index 1 and gives 2. Equality means that the last line is
    // the one for mail 48.
    EXPECT_EQ(err.rfind(last), err.rfind('\n', err.size() - 2) + 1) << err;
}

}  // namespace
