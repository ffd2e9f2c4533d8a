// The reader's own logic: strict base64, line numbering and white space, the
// date stamp and where the first message ends.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "format/base64_line_decoder.h"
#include "format/first_message_end.h"
#include "format/mail_body.h"
#include "format/message_lines.h"
#include "open/written_date.h"

namespace {

size_t Decode(std::string text, bool last, std::string& bytes) {
    const size_t size =
        DecodeBase64Line(text.data(), text.size(), last, reinterpret_cast<uint8_t*>(&text[0]));
    if (size != kNotBase64) bytes = text.substr(0, size);
    return size;
}

TEST(Base64Line, DecodesInPlaceWhatTheWriterWrites) {
    std::string bytes;
    EXPECT_EQ(Decode("AAEC/+/w", true, bytes), 6u);
    EXPECT_EQ(bytes, std::string("\x00\x01\x02\xff\xef\xf0", 6));
    EXPECT_EQ(Decode("YWI=", true, bytes), 2u);
    EXPECT_EQ(bytes, "ab");
    EXPECT_EQ(Decode("YQ==", true, bytes), 1u);
    EXPECT_EQ(bytes, "a");
}

TEST(Base64Line, RefusesAnythingTheWriterDoesNotWrite) {
    std::string bytes;
    const struct {
        const char* text;
        bool last;
    } refused[] = {
        {"", true},        {"YWJ", true},  {"YWJjZ", true}, {"YW J", true}, {"YWI=", false},
        {"YQ==", false},   {"Y===", true}, {"=QID", true},  {"YW=j", true}, {"YWI=YWJj", true},
        {"YWJ\xff", true}, {"YR==", true}, {"YWJ=", true},  {"YW-_", true}, {"YWJj\n", true},
    };
    for (const auto& c : refused) EXPECT_EQ(Decode(c.text, c.last, bytes), kNotBase64) << c.text;
}

TEST(MessageLines, NumbersLinesAndDropsLineEndsAndTrailingWhiteSpace) {
    std::string input = "one\r\ntwo \t\n\n  three  \nlast";
    MessageLines lines(&input[0], input.size());
    const char* expected[] = {"one", "two", "", "  three", "last"};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_FALSE(lines.AtEnd());
        EXPECT_EQ(lines.Line(), expected[i]);
        EXPECT_EQ(lines.Number(), i + 1);
        lines.Advance();
    }
    EXPECT_TRUE(lines.AtEnd());
    EXPECT_EQ(lines.Number(), 6u);
}

TEST(DateStamp, ReadsOnlyDtDigitsComma) {
    const struct {
        const char* stamp;
        bool valid;
        int64_t seconds;
    } cases[] = {
        {"dt=0,", true, 0},
        {"dt=1765000000,", true, 1765000000},
        {"dt=9223372036854775807,", true, INT64_MAX},
        {"dt=0009223372036854775807,", false, 0},
        {"dt=9223372036854775808,", false, 0},
        {"dt=,", false, 0},
        {"dt=-5,", false, 0},
        {"dt=12", false, 0},
        {"dt=1 2,", false, 0},
        {"DT=12,", false, 0},
        {"dt=12,,", false, 0},
    };
    for (const auto& c : cases) {
        int64_t seconds = -1;
        const std::string stamp = c.stamp;
        EXPECT_EQ(ParseDateStamp(reinterpret_cast<const uint8_t*>(stamp.data()), stamp.size(), seconds),
                  c.valid)
            << stamp;
        if (c.valid) {
            EXPECT_EQ(seconds, c.seconds) << stamp;
        }
    }
}

TEST(DateStamp, FormatsUtcInIso8601) {
    EXPECT_EQ(FormatUtc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(FormatUtc(68255999), "1972-02-29T23:59:59Z");
    EXPECT_EQ(FormatUtc(1765851844), "2025-12-16T02:24:04Z");
    EXPECT_EQ(FormatUtc(4107542400), "2100-03-01T00:00:00Z");
    EXPECT_EQ(FormatUtc(INT64_MAX), "292277026596-12-04T15:30:07Z");
}

// Fed as the input arrives: a line counts only once its line feed is there.
size_t EndFedInPieces(const std::string& input, size_t piece) {
    FirstMessageEnd end;
    for (size_t size = piece; size < input.size() + piece; size += piece) {
        const size_t found = end.Scan(input.data(), std::min(size, input.size()));
        if (found != FirstMessageEnd::kNotYet) return found;
    }
    return FirstMessageEnd::kNotYet;
}

TEST(FirstMessageEnd, IsTheClosingLineBehindTheBannersQuote) {
    const std::string banner = "Scrivlet Encoder/Decoder Version: 1.6";
    const size_t never = FirstMessageEnd::kNotYet;
    const struct {
        std::string input;
        size_t end;
    } cases[] = {
        {"*\n" + banner + "\nID:\n*AB\n*\nafter", 2 + banner.size() + 1 + 4 + 4 + 2},
        {"hi\n> " + banner + "\n> *AB\n> * \r\nafter", 3 + 2 + banner.size() + 1 + 6 + 6},
        {"> " + banner + "\n>\n> *AB\n*\n", 2 + banner.size() + 1 + 2 + 6 + 2},
        {banner + "\n*AB\n*", never},
        {banner + "\n*AB\n**\n", never},
        {"y\ny\ny\n", never},
        {"x " + banner + "\n*\n", never},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {size_t{1}, size_t{7}, c.input.size()}) {
            EXPECT_EQ(EndFedInPieces(c.input, piece), c.end) << c.input << " in pieces of " << piece;
        }
    }
}

// A line that has not ended yet is searched for its line feed only where the
// input grew: bytes searched once are never read again, so a long input
// without line feeds takes linear time. Proven by taking the searched bytes
// away from the process before the next call.
TEST(FirstMessageEnd, NeverSearchesTheSameBytesTwice) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = 4;
    void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* data = static_cast<char*>(mapped);
    std::fill(data, data + pages * page, 'x');
    const size_t never = FirstMessageEnd::kNotYet;
    FirstMessageEnd end;
    for (size_t grown = 1; grown <= pages; ++grown) {
        EXPECT_EQ(end.Scan(data, grown * page), never);
        ASSERT_EQ(mprotect(data + (grown - 1) * page, page, PROT_NONE), 0);
    }
    munmap(mapped, pages * page);
}

// Mail bodies: what is decoded, and what is left as it is. A body never
// reaches past the input, whatever its header claims.
TEST(MailBody, DecodesWhatTheHeaderNamesAndNothingElse) {
    const struct {
        const char* name;
        std::string input;
        std::string looked;  // what the message is looked for in
        bool decoded;
    } cases[] = {
        {"no mail", "Scrivlet Encoder/Decoder Version: 1.6\nID:\n",
         "Scrivlet Encoder/Decoder Version: 1.6\nID:\n", false},
        {"plain mail", "Subject: x\n\nbody=3D\n", "Subject: x\n\nbody=3D\n", false},
        {"quoted-printable", "Subject: x\nContent-Transfer-Encoding: quoted-printable\n\na=3Db=\r\nc=\n=4",
         "a=bc=4", true},
        {"base64 with line ends and padding",
         "Content-Transfer-Encoding: BASE64\r\n\r\nYWJj\r\nZA==\r\nignored", "abcd", true},
        {"header without a body", "Content-Transfer-Encoding: base64\n", "", true},
        {"from line first", "From a@b Thu\nContent-Transfer-Encoding: quoted-printable\n\n=41", "A", true},
        {"not a header after all", "Subject: x\nno colon here\n\n=41", "Subject: x\nno colon here\n\n=41",
         false},
        {"multipart without the banner",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: "
         "quoted-printable\n\n=41\n--b--\n",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: "
         "quoted-printable\n\n=41\n--b--\n",
         false},
        {"unterminated multipart",
         "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
         "Content-Transfer-Encoding: quoted-printable\n\nScrivlet Encoder/Decoder Version: 1.6=0A=3D",
         "Scrivlet Encoder/Decoder Version: 1.6\n=", true},
    };
    for (const auto& c : cases) {
        std::string input = c.input;
        const MailBody body = DecodeMailBody(&input[0], input.size());
        ASSERT_LE(body.offset + body.size, input.size()) << c.name;
        EXPECT_EQ(input.substr(body.offset, body.size), c.looked) << c.name;
        EXPECT_EQ(body.decoded, c.decoded) << c.name;
    }
}

TEST(MailBody, NestedPartsStopAtAFewLevels) {
    std::string input;
    for (int level = 0; level < 1000; ++level)
        input += "Content-Type: multipart/mixed; boundary=b" + std::to_string(level) + "\n\n--b" +
                 std::to_string(level) + "\n";
    input += "Content-Transfer-Encoding: quoted-printable\n\nScrivlet Encoder/Decoder Version: 1.6=3D\n";
    const std::string before = input;
    const MailBody body = DecodeMailBody(&input[0], input.size());
    EXPECT_FALSE(body.decoded);
    EXPECT_TRUE(input == before);
}

}  // namespace
