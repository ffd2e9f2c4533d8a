// Messages as people hand them over: inside an e-mail body, quoted in a
// reply, with CR LF line ends, with trailing white space, and several in one
// text.
#include <gtest/gtest.h>

#include <functional>

#include "opener_run.h"

namespace {

// Splitting takes the line feeds off, so `end` has to bring its own, after or before what it adds.
std::string AddToEachLine(const std::string& message, const std::string& end) {
    return JoinLines(SplitLines(message), end);
}

// As a mail program quotes: the prefix before every line, without its
// trailing space on an empty line.
std::string Quote(const std::string& text, const std::string& prefix) {
    // Only spaces are stripped: "> > " becomes "> >", while a tab used as the prefix stays whole.
    std::string bare = prefix;
    while (!bare.empty() && bare.back() == ' ') bare.pop_back();
    std::string quoted;
    for (const std::string& line : SplitLines(text)) quoted += (line.empty() ? bare : prefix + line) + "\n";
    return quoted;
}

// The wrapper gets two finished messages and returns the input for the opener. The first is the
// one that must open; the second is there for the cases that put another message behind it.
struct Case {
    const char* name;
    std::function<std::string(const std::string& message, const std::string& other)> wrap;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class HandedOver : public ::testing::TestWithParam<Case> {};

// The two texts differ, so the output shows which message was opened. Standard error must stay
// empty: the text around the message is passed over without a word.
TEST_P(HandedOver, OpensTheFirstMessage) {
    const std::string message = WriteMessage("rsa2048", "alice", "the text that matters\n");
    const std::string other = WriteMessage("rsa2048", "alice", "a later message");
    // With no file named, the message is read from standard input and its text goes to standard
    // output.
    const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048")}, GetParam().wrap(message, other));
    EXPECT_EQ(opened.status, 0);
    EXPECT_EQ(opened.err, "");
    EXPECT_EQ(opened.out, "the text that matters\n");
}

// The mail body mixes CR LF headers with plain line feeds and ends in a line that resembles the
// banner but has another version, which must not disturb the message before it. Quoting twice with
// "> " gives "> > " on full lines and "> >" on empty ones, so the quote has to be matched without
// its trailing space there.
const Case kCases[] = {
    {"email_body",
     [](const std::string& m, const std::string&) {
         return "From: alice@example.org\r\nSubject: for you\r\n\r\nHi Bob,\n\nhere it is:\n\n" + m +
                "\nCheers,\nAlice\n-- \nScrivlet Encoder/Decoder Version: 1.5 is old\n";
     }},
    {"crlf_line_ends", [](const std::string& m, const std::string&) { return AddToEachLine(m, "\r\n"); }},
    {"trailing_spaces_and_tabs",
     [](const std::string& m, const std::string&) { return AddToEachLine(m, " \t  \n"); }},
    {"crlf_and_trailing_spaces",
     [](const std::string& m, const std::string&) { return AddToEachLine(m, "  \r\n"); }},
    {"no_line_feed_after_closing_line",
     [](const std::string& m, const std::string&) { return m.substr(0, m.size() - 1); }},
    {"quoted_in_a_reply",
     [](const std::string& m, const std::string&) {
         return "On Monday Alice wrote:\n" + Quote("here it is:\n\n" + m + "\nAlice\n", "> ") + "\nThanks!\n";
     }},
    {"quoted_without_a_space", [](const std::string& m, const std::string&) { return Quote(m, ">"); }},
    {"quoted_twice", [](const std::string& m, const std::string&) { return Quote(Quote(m, "> "), "> "); }},
    {"quoted_twice_without_spaces", [](const std::string& m, const std::string&) { return Quote(m, ">>"); }},
    {"quoted_with_crlf_line_ends",
     [](const std::string& m, const std::string&) { return AddToEachLine(Quote(m, "> "), "\r\n"); }},
    {"quoted_with_the_space_kept_on_empty_lines",
     [](const std::string& m, const std::string&) { return "> " + AddToEachLine(m, "\n> "); }},
    {"indented_by_a_tab", [](const std::string& m, const std::string&) { return Quote(m, "\t"); }},
    {"a_quoted_message_before_an_unquoted_one",
     [](const std::string& m, const std::string& o) { return Quote(m, "> ") + o; }},
    {"two_messages", [](const std::string& m, const std::string& o) { return m + o; }},
    {"two_messages_in_a_mail",
     [](const std::string& m, const std::string& o) {
         return "first:\n" + m + "\nsecond:\n" + o + "\nbye\n";
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, HandedOver, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// If the opener skipped a broken message and went on to the next, the reader would take the second
// text for the first without any notice.
TEST(HandedOverDamaged, ATruncatedFirstMessageIsNotReplacedByTheNext) {
    const std::vector<std::string> first = SplitLines(WriteMessage("rsa2048", "alice", "first"));
    const std::string cut = JoinLines({first.begin(), first.begin() + 12});
    const ProcessResult opened =
        RunOpener({"-k" + KeyPem("rsa2048")}, cut + WriteMessage("rsa2048", "alice", "second"));
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(opened.err,
              "scrivlet-open: the message is damaged at line 12: a line of the text block is shorter than 72 "
              "characters\n");
    EXPECT_EQ(opened.out, "");
}

// Every line of a quoted message carries the banner's quote: a line without
// it is where the message stops being readable.
TEST(HandedOverDamaged, ALineWithoutTheBannersQuoteIsReported) {
    const std::string message = WriteMessage("rsa2048", "alice", "quoted");
    // The quote is two levels deep, so that a line can lose one level and still look quoted.
    std::vector<std::string> lines = SplitLines(Quote(message, "> > "));
    lines.at(6) = lines.at(6).substr(2);
    const struct {
        std::string input;
        std::string report;
    } cases[] = {
        {"> " + message,
         "the message is damaged at line 2: the line lacks the quote \"> \" the banner line has"},
        {"reply\n" + JoinLines(lines),
         "the message is damaged at line 8: the line lacks the quote \"> > \" the banner line has"},
    };
    // Nothing may reach standard output, even though the lines before the faulty one were
    // readable.
    for (const auto& c : cases) {
        const ProcessResult opened = RunOpener({"-k" + KeyPem("rsa2048")}, c.input);
        EXPECT_EQ(opened.status, 1);
        EXPECT_EQ(opened.err, "scrivlet-open: " + c.report + "\n");
        EXPECT_EQ(opened.out, "");
    }
}

}  // namespace
