// Names a sender chose, made names to save under: never a path, never
// hidden, never a device, never invalid UTF-8, never longer than the bound.
#include "output/safe_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The given name goes in as the sender chose it. The saved name must come out byte for byte, so a
// row also fixes how many characters are replaced.
struct NameCase {
    std::string given;
    std::string saved;
};

class SafeNames : public ::testing::TestWithParam<NameCase> {};

// The number 3 shows up only when nothing usable is left of the name: "..." and the empty name
// both become "file-3".
TEST_P(SafeNames, AreMadeSafe) {
    EXPECT_EQ(SafeFileName(GetParam().given, 3), GetParam().saved);
}

// Replacement goes by character where the bytes are valid UTF-8 and by byte where they are not:
// the two bytes \xc2\x9b give one underscore, \xc0\xaf give two. The literals are split after \x9f
// because the "e" that follows would be read as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeNames,
    ::testing::Values(NameCase{"report.pdf", "report.pdf"},
                      NameCase{"Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x82\xac.txt",
                               "Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x82\xac.txt"},
                      NameCase{"../../etc/passwd", "_.._etc_passwd"}, NameCase{"/etc/passwd", "_etc_passwd"},
                      NameCase{"..\\..\\boot.ini", "_.._boot.ini"}, NameCase{".bashrc", "bashrc"},
                      NameCase{"...", "file-3"}, NameCase{"", "file-3"}, NameCase{"-rf", "rf"},
                      NameCase{"name\nwith line.txt", "name_with line.txt"},
                      NameCase{"bell\x07\x1b[2J.txt", "bell__[2J.txt"}, NameCase{"c1\xc2\x9b.txt", "c1_.txt"},
                      NameCase{"bad\xff\xc3utf8", "bad__utf8"}, NameCase{"overlong\xc0\xaf", "overlong__"},
                      NameCase{"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"}, NameCase{"trailing. . ", "trailing"},
                      NameCase{"CON", "_CON"}, NameCase{"nul.txt", "_nul.txt"},
                      NameCase{"com1.log", "_com1.log"}, NameCase{"LPT9", "_LPT9"},
                      NameCase{"COM10", "COM10"}, NameCase{"console.txt", "console.txt"}));

// 300 bytes, mostly two-byte characters: cut to the bound at a
// character's start (byte 196 is the second of one), the extension kept.
TEST(SafeNameLength, IsBoundedInBytesKeepingUtf8AndTheExtension) {
    // The single "x" puts the start of each two-byte character at an odd offset: 1 + 147 * 2 + 5 =
    // 300 bytes.
    std::string name = "x";
    for (int i = 0; i < 147; ++i) name += "\xc3\xa9";
    name += "a.pdf";
    ASSERT_EQ(name.size(), 300u);
    const std::string saved = SafeFileName(name, 1);
    EXPECT_EQ(saved, name.substr(0, 195) + ".pdf");
    EXPECT_LE(saved.size(), kLongestSafeName);
}

// The name has 190 + 1 + 40 = 231 bytes and is simply cut at its end, to 190 + 1 + 9 = 200.
TEST(SafeNameLength, AnExtensionTooLongToKeepIsCutWithTheRest) {
    const std::string name = std::string(190, 'a') + "." + std::string(40, 'b');
    EXPECT_EQ(SafeFileName(name, 1), std::string(190, 'a') + "." + std::string(9, 'b'));
}

// Only the last dot starts the extension, so "archive.tar.gz" is numbered after "tar". A name
// without a dot gets the number at its end.
TEST(NumberedNames, TakeTheNumberBeforeTheExtension) {
    EXPECT_EQ(NumberedFileName("report.pdf", 2), "report-2.pdf");
    EXPECT_EQ(NumberedFileName("notes", 12), "notes-12");
    EXPECT_EQ(NumberedFileName("archive.tar.gz", 3), "archive.tar-3.gz");
}

}  // namespace
