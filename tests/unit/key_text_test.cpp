/*
 * Feeds key texts to ParseKeyText and checks its four effects: the result, the global gKeyId and
 * gKeyHex, the report on standard error, and the change to the caller's own string. The globals
 * outlast each test, so the fixture clears them before every row.
 */
#include "crypt/key_text.h"

#include <gtest/gtest.h>

#include "common/globals.h"

namespace {

// The strings are compared after a refusal as well, because ParseKeyText may have filled them
// before it found the fault.
struct KeyTextCase {
    const char* text;
    bool accepted;
    const char* keyId;  // what the strings hold afterwards
    const char* keyHex;
    const char* report;  // standard error, after "prog: "
};

// This text goes into each report, so the user learns which input was wrong.
const char kDescription[] = "'key' parameter";

// A format fault leaves both strings empty, while later faults leave the parts already split off.
// A ':' in the hex matters only among its first five characters: "0123456789:more" passes, but
// "01:23456789" does not.
const KeyTextCase kCases[] = {
    {"Key::0123456789", true, "", "0123456789", ""},
    {"Key:id:abcdefABCD", true, "id", "abcdefABCD", ""},
    {"0123456789", true, "", "0123456789", ""},
    {"abcdezzzzz", true, "", "abcdezzzzz", ""},
    {"Key: sp:0123456789", true, " sp", "0123456789", ""},
    {"Key:id:0123456789:more", true, "id", "0123456789:more", ""},
    {"Key:", false, "", "", "key format is invalid in 'key' parameter\n"},
    {"Key:abc", false, "", "", "key format is invalid in 'key' parameter\n"},
    {"Key:id:", false, "id", "", "key missing in 'key' parameter\n"},
    // A line end in the key ID would add lines to the message.
    {"Key:a\r\n*\n**\nb:0123456789", false, "", "", "key format is invalid in 'key' parameter\n"},
    {"Key:a\nb:0123456789", false, "", "", "key format is invalid in 'key' parameter\n"},
    {"Key:\r:0123456789", false, "", "", "key format is invalid in 'key' parameter\n"},
    {"Key:\n", false, "", "", "key format is invalid in 'key' parameter\n"},
    // The key hex may hold them: the writer's hex decoding skips them.
    {"Key:id:0123456789\r", true, "id", "0123456789\r", ""},
    {"Key:id:0123456789\r\n*\n", true, "id", "0123456789\r\n*\n", ""},
    {"0123456789\r", true, "", "0123456789\r", ""},
    {"Key:id:01234", false, "id", "01234", "'key' parameter does not seem to contain a public key\n"},
    {"012345678", false, "", "012345678", "'key' parameter does not seem to contain a public key\n"},
    {"", false, "", "", "'key' parameter does not seem to contain a public key\n"},
    {"key:0123456789", false, "", "key:0123456789",
     "'key' parameter does not seem to contain a public key\n"},
    {" 0123456789", false, "", " 0123456789", "'key' parameter does not seem to contain a public key\n"},
    {"Key:id: 0123456789", false, "id", " 0123456789",
     "'key' parameter does not seem to contain a public key\n"},
    {"Key:id:01:23456789", false, "id", "01:23456789",
     "'key' parameter does not seem to contain a public key\n"},
    {"0123g56789", false, "", "0123g56789", "'key' parameter does not seem to contain a public key\n"},
};

class KeyText : public ::testing::TestWithParam<KeyTextCase> {
protected:
    void SetUp() override {
        gProgramName = "prog";
        gKeyHex.clear();
        gKeyId.clear();
    }
};

TEST_P(KeyText, SplitsChecksAndReports) {
    const KeyTextCase& c = GetParam();
    // ParseKeyText changes its argument, so it gets a copy of the row's text.
    STLString text(c.text);
    // The capture spans the call alone and ends before the first check, so that it cannot swallow
    // other output.
    testing::internal::CaptureStderr();
    const bool accepted = ParseKeyText(text, kDescription);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(gKeyId, c.keyId);
    EXPECT_EQ(gKeyHex, c.keyHex);
    // An accepted text must leave standard error empty, without even the program's name.
    EXPECT_EQ(report, c.report[0] ? std::string("prog: ") + c.report : "");
}

INSTANTIATE_TEST_SUITE_P(Texts, KeyText, ::testing::ValuesIn(kCases));

// Only "Key:" is cut off, so the same string cannot be parsed again: "id:0123456789" would pass
// for bare hex and be refused at its first character.
TEST(KeyTextPrefix, IsRemovedFromTheCallersString) {
    STLString text("Key:id:0123456789");
    ASSERT_TRUE(ParseKeyText(text, kDescription));
    EXPECT_EQ(text, "id:0123456789");
}

// Without the clearing, bare hex would be paired with the ID of whichever key was parsed before.
TEST(KeyTextBareForm, ClearsAnEarlierKeyId) {
    gKeyId = "stale";
    STLString text("0123456789");
    ASSERT_TRUE(ParseKeyText(text, kDescription));
    EXPECT_EQ(gKeyId, "");
}

}  // namespace
