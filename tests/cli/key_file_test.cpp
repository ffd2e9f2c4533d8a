// Key files as they arrive from users: line ends, NUL bytes, long lines, key
// hex the first check lets through but the writer cannot load, and keys at
// the size limits.
#include <gtest/gtest.h>

#include "made_key.h"
#include "message_opener.h"
#include "process.h"

namespace {

const std::string kKeys = SCRIVLET_TESTDATA "/keys";
// Used as stored, with no line end stripped. The rows add their own, so the file must hold none:
// no_line_feed_at_all would otherwise test something else.
const std::string kHex1024 = ReadFile(kKeys + "/rsa1024.hex");

struct KeyFileCase {
    const char* name;
    // A std::string, so that it can hold NUL bytes; the rows add them with std::string(1, '\0')
    // because a plain literal would end there.
    std::string content;
    int status;
    // The whole of standard error, compared exactly.
    std::string err;
    std::string keyId;            // when the message is written
    std::string key = "rsa1024";  // the test key that opens it
};

void PrintTo(const KeyFileCase& c, std::ostream* out) {
    *out << c.name;
}

// The two long rows differ by one x. With 2032 of them the line has 4 + 2032 + 1 + 10 = 2047
// characters, so the ten digits stay whole, pass the first check and fail later in the decoder.
// Rows that name no key are opened with rsa1024, the default of the last field.
const KeyFileCase kCases[] = {
    {"crlf_line_end_kept_and_skipped_by_hex", "Key:crlf:" + kHex1024 + "\r\nsecond line\r\n", 0, "", "crlf"},
    {"spaces_between_digits", "Key:sp:" + kHex1024.substr(0, 10) + " " + kHex1024.substr(10) + "\n", 0, "",
     "sp"},
    {"nul_ends_the_key_text", "Key:nul:" + kHex1024 + std::string(1, '\0') + "zz\n", 0, "", "nul"},
    {"no_line_feed_at_all", kHex1024, 0, "", ""},
    {"space_after_prefix_is_part_of_id", "Key: bob:" + kHex1024 + "\n", 0, "", " bob"},
    {"leading_nul_is_an_empty_line", std::string(1, '\0') + "Key:x:" + kHex1024 + "\n", 1,
     "scrivlet: no key found in file 'key.txt'\n", ""},
    {"empty_file", "", 1, "scrivlet: no key found in file 'key.txt'\n", ""},
    // 4 + 2033 + 1 characters leave 9 of the 10 digits inside the first 2047.
    {"line_cut_after_2047_characters", "Key:" + std::string(2033, 'x') + ":0123456789\n", 1,
     "scrivlet: file 'key.txt' does not seem to contain a public key\n", ""},
    {"line_of_exactly_2047_characters", "Key:" + std::string(2032, 'x') + ":0123456789\n", 1,
     "scrivlet: encryption process failed: BER decode error\n", ""},
    {"bare_pkcs1_key_is_not_accepted", ReadFile(kKeys + "/rsa1024-pkcs1.hex") + "\n", 1,
     "scrivlet: encryption process failed: BER decode error\n", ""},
    {"five_digits_then_anything", "abcdezzzzz\n", 1,
     "scrivlet: encryption process failed: BER decode error\n", ""},
    {"carriage_return_in_key_id", "Key:a\rb:" + kHex1024 + "\n", 1,
     "scrivlet: key format is invalid in file 'key.txt'\n", ""},
    {"exponent_as_long_as_a_3072_bit_modulus",
     "Key:big:" + ReadFile(kKeys + "/rsa3072-big-exponent.hex") + "\n", 0, "", "big", "rsa3072-big-exponent"},
    {"exponent_of_65_bits_with_4096_bit_modulus", MadePublicKeyHex(4096, 65) + "\n", 1,
     "scrivlet: encryption process failed: RSA public exponent of 65 bits exceeds the limit of 64 bits for a "
     "modulus longer than 3072 bits\n",
     ""},
};

class KeyFile : public ::testing::TestWithParam<KeyFileCase> {};

TEST_P(KeyFile, IsReadAsTheFirstLine) {
    const KeyFileCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "key.txt", c.content);
    // 29 bytes, above the length up to which texts are padded, so it is expected back unchanged.
    WriteFile(dir / "in.txt", "a text for the key file tests");
    ProcessRun run;
    // Relative names together with workDir keep the changing temporary path out of the error text,
    // which the rows pin as 'key.txt'.
    run.args = {"-kkey.txt", "in.txt"};
    run.workDir = dir.path();
    const ProcessResult result = RunProgram(SCRIVLET_BINARY, run);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    // A refused key must leave standard output empty, without even the start of a message.
    if (c.status != 0) {
        EXPECT_EQ(result.out, "");
        return;
    }
    OpenedMessage opened;
    // The key that opens the message comes from the row, because the big-exponent row is not
    // written for rsa1024.
    ASSERT_EQ(OpenMessage(result.out, kKeys + "/" + c.key + ".pem", opened), "");
    EXPECT_EQ(opened.keyId, c.keyId);
    EXPECT_EQ(opened.text, "a text for the key file tests");
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
