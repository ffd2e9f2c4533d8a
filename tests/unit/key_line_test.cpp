// The key line read both ways, written back, and taken from a key file.
#include "keyline/key_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "keyline/key_file_line.h"

namespace {

const KeyHexReading kFirst = KeyHexReading::kFirstSight;
const KeyHexReading kEvery = KeyHexReading::kEveryDigit;
// kMissing means that nothing follows the ID, kNotHex that something does but fails the hex test,
// and kInvalid that no usable end of the ID was found.
const KeyLineFault kNone = KeyLineFault::kNone;
const KeyLineFault kInvalid = KeyLineFault::kInvalidFormat;
const KeyLineFault kMissing = KeyLineFault::kMissingHex;
const KeyLineFault kNotHex = KeyLineFault::kNotKeyHex;

// The last three fields are compared for refused lines too, so they record what the parser leaves
// behind on each fault. The name becomes part of the test's name and must be unique.
struct ParseCase {
    const char* name;
    std::string text;
    KeyHexReading reading;
    KeyLineFault fault;
    bool hasId;
    std::string id;
    std::string hex;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Ten digits are the shortest hex accepted; the rows with nine are refused.
const std::string kHex = "0123456789";

// After kInvalid the ID and hex are empty though hasId is true; after kNotHex both hold what was
// split off. In "Key:" plus hex, the digit by digit reading takes the prefix's own ':' as the last
// one, so it finds an empty ID where the other reading finds no end. Strings with a NUL are given
// their length, and their literals are broken after "\0" because the digits that follow would
// otherwise join the octal escape.
const ParseCase kParseCases[] = {
    {"prefixed_first", "Key:alice:" + kHex, kFirst, kNone, true, "alice", kHex},
    {"prefixed_every", "Key:alice:" + kHex, kEvery, kNone, true, "alice", kHex},
    {"bare_first", kHex, kFirst, kNone, false, "", kHex},
    {"bare_every", kHex, kEvery, kNone, false, "", kHex},
    {"empty_id_first", "Key::" + kHex, kFirst, kNone, true, "", kHex},
    {"empty_id_every", "Key::" + kHex, kEvery, kNone, true, "", kHex},
    {"id_ends_in_tab_first", "Key:alice\t:" + kHex, kFirst, kNone, true, "alice\t", kHex},
    {"id_ends_in_tab_every", "Key:alice\t:" + kHex, kEvery, kNone, true, "alice\t", kHex},
    {"id_ends_in_space_first", "Key:alice :" + kHex, kFirst, kNone, true, "alice ", kHex},
    {"id_ends_in_space_every", "Key:alice :" + kHex, kEvery, kNone, true, "alice ", kHex},
    {"id_beyond_ascii", "Key:Jos\xc3\xa9:" + kHex, kFirst, kNone, true, "Jos\xc3\xa9", kHex},
    // The first ':' ends the ID at first sight, the last digit by digit.
    {"colon_in_id_first", "Key:a:b:" + kHex, kFirst, kNotHex, true, "a", "b:" + kHex},
    {"colon_in_id_every", "Key:a:b:" + kHex, kEvery, kNone, true, "a:b", kHex},
    {"colon_in_hex_first", "Key:id:" + kHex + ":more", kFirst, kNone, true, "id", kHex + ":more"},
    {"colon_in_hex_every", "Key:id:" + kHex + ":more", kEvery, kNotHex, true, "id:" + kHex, "more"},
    {"no_id_end_first", "Key:" + kHex, kFirst, kInvalid, true, "", ""},
    {"no_id_end_every", "Key:" + kHex, kEvery, kNone, true, "", kHex},
    {"prefix_alone_first", "Key:", kFirst, kInvalid, true, "", ""},
    {"prefix_alone_every", "Key:", kEvery, kMissing, true, "", ""},
    {"no_hex_first", "Key:id:", kFirst, kMissing, true, "id", ""},
    {"no_hex_every", "Key:id:", kEvery, kMissing, true, "id", ""},
    // A line end in the ID would add lines to the message.
    {"cr_in_id_first", "Key:a\rb:" + kHex, kFirst, kInvalid, true, "", ""},
    {"lf_in_id_first", "Key:a\nb:" + kHex, kFirst, kInvalid, true, "", ""},
    {"cr_in_id_every", "Key:a\rb:" + kHex, kEvery, kNone, true, "a\rb", kHex},
    {"lf_after_id_end_first", "Key:id:" + kHex + "\r\n", kFirst, kNone, true, "id", kHex + "\r\n"},
    // A CR and NUL line end is no part of the hex read digit by digit.
    {"cr_end_first", kHex + "\r", kFirst, kNone, false, "", kHex + "\r"},
    {"cr_end_every", kHex + "\r", kEvery, kNone, false, "", kHex},
    {"cr_nul_end_every", kHex + std::string("\r\0\r", 3), kEvery, kNone, false, "", kHex},
    {"prefixed_cr_end_every", "Key:id:" + kHex + "\r", kEvery, kNone, true, "id", kHex},
    {"cr_alone_after_id_every", "Key:id:\r", kEvery, kMissing, true, "id", ""},
    {"cr_inside_every", "01234\r56789", kEvery, kNotHex, false, "", "01234\r56789"},
    // At first sight only the length and the first five digits count.
    {"short_hex_first", "012345678", kFirst, kNotHex, false, "", "012345678"},
    {"short_hex_every", "012345678", kEvery, kNotHex, false, "", "012345678"},
    {"short_prefixed_hex", "Key:id:01234", kFirst, kNotHex, true, "id", "01234"},
    {"non_hex_after_five_first", "abcdezzzzz", kFirst, kNone, false, "", "abcdezzzzz"},
    {"non_hex_after_five_every", "abcdezzzzz", kEvery, kNotHex, false, "", "abcdezzzzz"},
    {"non_hex_in_five", "0123g56789", kFirst, kNotHex, false, "", "0123g56789"},
    {"nul_in_five",
     std::string("0123\0"
                 "56789",
                 10),
     kFirst, kNotHex, false, "",
     std::string("0123\0"
                 "56789",
                 10)},
    {"nul_after_five_first",
     std::string("01234\0"
                 "6789",
                 10),
     kFirst, kNone, false, "",
     std::string("01234\0"
                 "6789",
                 10)},
    {"nul_after_five_every",
     std::string("01234\0"
                 "6789",
                 10),
     kEvery, kNotHex, false, "",
     std::string("01234\0"
                 "6789",
                 10)},
    {"upper_case_hex", "ABCDEF0123", kEvery, kNone, false, "", "ABCDEF0123"},
    {"space_before_hex", "Key:id: " + kHex, kFirst, kNotHex, true, "id", " " + kHex},
    {"lower_case_prefix", "key:" + kHex, kFirst, kNotHex, false, "", "key:" + kHex},
    {"lower_case_prefix_every", "key:" + kHex, kEvery, kNotHex, false, "", "key:" + kHex},
    {"empty_first", "", kFirst, kNotHex, false, "", ""},
    {"empty_every", "", kEvery, kNotHex, false, "", ""},
};

class ParseKeyLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseKeyLineTest, SplitsAndTests) {
    const ParseCase& c = GetParam();
    const ParsedKeyLine parsed = ParseKeyLine(c.text, c.reading);
    EXPECT_EQ(parsed.fault, c.fault);
    EXPECT_EQ(parsed.line.hasId, c.hasId);
    EXPECT_EQ(parsed.line.id, c.id);
    EXPECT_EQ(parsed.line.hex, c.hex);
}

// GoogleTest allows only letters, digits and underscores in these names, which is why the rows are
// named with underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ParseKeyLineTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    KeyLine line;
    std::string text;
};

// hasId, and not the ID's text, decides on the prefix: an empty ID gives "Key::" with it and bare
// hex without it.
const FormatCase kFormatCases[] = {
    {{"alice", "30819f300d", true}, "Key:alice:30819f300d"},
    {{"", "30819f300d", true}, "Key::30819f300d"},
    {{"", "30819f300d", false}, "30819f300d"},
    {{"alice ", "30819F300D", true}, "Key:alice :30819F300D"},
    {{"Jos\xc3\xa9", "30819f300d", true}, "Key:Jos\xc3\xa9:30819f300d"},
};

// The round trip holds for both readings because no ID here contains a ':'. With the ID "a:b", the
// reading at first sight would give back "a" and put "b:" in front of the hex.
TEST(FormatKeyLine, WritesWhatBothReadingsGiveBack) {
    for (const FormatCase& c : kFormatCases) {
        EXPECT_EQ(FormatKeyLine(c.line), c.text);
        for (const KeyHexReading reading : {kFirst, kEvery}) {
            const ParsedKeyLine parsed = ParseKeyLine(FormatKeyLine(c.line), reading);
            EXPECT_EQ(parsed.fault, kNone) << c.text;
            EXPECT_EQ(parsed.line.id, c.line.id) << c.text;
            EXPECT_EQ(parsed.line.hex, c.line.hex) << c.text;
            EXPECT_EQ(parsed.line.hasId, c.line.hasId) << c.text;
        }
    }
}

// This is stricter than parsing: "alice\t" is read without a fault in both readings but refused
// here. Spaces pass, even at either end, and so do bytes above 0x7f, so that names in UTF-8 can be
// used.
TEST(IsUsableKeyId, RefusesColonsAndControlBytes) {
    for (const char* usable : {"", "alice", "alice ", " bob", "Jos\xc3\xa9", "a~b"})
        EXPECT_TRUE(IsUsableKeyId(usable)) << usable;
    for (const char* unusable : {"a:b", ":", "alice\t", "a\rb", "a\nb", "a\x1b[2J", "a\x7f", "\x01"})
        EXPECT_FALSE(IsUsableKeyId(unusable)) << unusable;
}

// Gives each test a new folder of its own and removes it with its content afterwards, so that
// tests running at the same time do not share key.txt.
class KeyFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/key-line-XXXXXX";
        // On failure this leaves SetUp before dir_ is set, and GoogleTest then skips the test's
        // body.
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Each call replaces the file of the call before. The stream is a temporary that closes at the
    // end of its statement, so the content is on file before the path is returned. The string is
    // written by its length, NUL bytes included.
    std::string Write(const std::string& content) {
        const std::string path = dir_ + "/key.txt";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string dir_;
};

// A longer line is cut and not refused: 3000 characters give the same result as exactly
// kLongestKeyLine of them. Only the LF is taken off; a CR before it and a NUL inside the line
// stay.
TEST_F(KeyFile, TakesAtMost2047CharactersOfTheFirstLine) {
    const std::string longest(kLongestKeyLine, 'a');
    const struct {
        std::string content;
        std::string line;
    } cases[] = {
        {"abc\ndef\n", "abc"},
        {"abc", "abc"},
        {"", ""},
        {"\nabc\n", ""},
        {"ab\r\ncd", "ab\r"},
        {std::string("ab\0cd\n", 6), std::string("ab\0cd", 5)},
        {longest + "\nnext", longest},
        {longest + "b\n", longest},
        {std::string(3000, 'a'), longest},
    };
    for (const auto& c : cases) {
        // The old text shows that the line is replaced even where the file or its first line is
        // empty, which still counts as success.
        std::string line = "stale";
        ASSERT_TRUE(ReadKeyFileLine(Write(c.content), line));
        EXPECT_EQ(line, c.line) << c.content.substr(0, 20);
    }
}

// errno has to survive until the function returns, since the caller gets no other reason for the
// failure.
TEST_F(KeyFile, ThatIsMissingSaysWhy) {
    std::string line;
    EXPECT_FALSE(ReadKeyFileLine(dir_ + "/missing", line));
    EXPECT_EQ(errno, ENOENT);
}

// ReadKeyFileLine keeps a NUL, but this function cuts the text there. The length 21 is 17
// characters of key text, the NUL, "zz" and the LF; without it the string would already end at the
// NUL in the test itself.
TEST_F(KeyFile, TextEndsAtItsFirstNul) {
    std::string text;
    std::string refusal;
    ASSERT_TRUE(ReadKeyFileText(Write(std::string("Key:id:0123456789\0zz\n", 21)), text, refusal));
    EXPECT_EQ(text, "Key:id:0123456789");
    EXPECT_EQ(refusal, "");
}

// An empty file, an empty first line and a line that starts with a NUL all count as holding no
// key, and a good key on the second line is not looked for. "Key:abc" is called invalid because it
// has no ':' after an ID; the digit by digit reading would have taken "abc" as bad hex instead.
TEST_F(KeyFile, RefusalsInTheWritersWords) {
    const std::string path = dir_ + "/key.txt";
    const struct {
        std::string content;
        std::string refusal;
    } cases[] = {
        {"", "no key found in file '" + path + "'"},
        {"\nKey:id:0123456789\n", "no key found in file '" + path + "'"},
        {std::string("\0"
                     "0123456789",
                     11),
         "no key found in file '" + path + "'"},
        {"Key:abc\n", "key format is invalid in file '" + path + "'"},
        {"Key:id:\n", "key missing in file '" + path + "'"},
        {"012345678\n", "file '" + path + "' does not seem to contain a public key"},
    };
    // The key and refusal are new for each row, so no text can be left over from the row before.
    for (const auto& c : cases) {
        KeyLine key;
        std::string refusal;
        EXPECT_FALSE(ReadAcceptedKeyLine(Write(c.content), key, refusal));
        EXPECT_EQ(refusal, c.refusal);
    }
    KeyLine key;
    std::string refusal;
    EXPECT_FALSE(ReadAcceptedKeyLine(dir_ + "/missing", key, refusal));
    // The end of the message is the system's own text for ENOENT, and the name is the path as the
    // caller gave it.
    EXPECT_EQ(refusal, "cannot open key file '" + dir_ + "/missing': No such file or directory");
}

// The tab in the ID and the CR after the hex both come through unchanged, as in the reading at
// first sight; only the line after the LF is left out.
TEST_F(KeyFile, AcceptedLineIsTheValue) {
    KeyLine key;
    std::string refusal;
    ASSERT_TRUE(ReadAcceptedKeyLine(Write("Key:alice\t:abcdef0123\r\nrest\n"), key, refusal));
    EXPECT_EQ(key.id, "alice\t");
    EXPECT_EQ(key.hex, "abcdef0123\r");
    EXPECT_TRUE(key.hasId);
}

}  // namespace
