// Damaged and wrong inputs: each gets its one line on standard error, status
// 1, nothing on standard output, and an output file named on the command
// line is not created.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <memory>

#include "opener_run.h"

namespace {

using Lines = std::vector<std::string>;
using Damage = std::function<void(Lines&)>;

// The message every case starts from, written for rsa2048 with the key ID
// "alice" and a text of 100 bytes. Its lines, counted from 1:
//   1 banner, 2 host, 3 ID, 4 empty, 5-9 key block, 10 IV, 11 "**",
//   12-13 text block, 14 fingerprint, 15 date block, 16 "*".
const size_t kKeyLine = 5, kIvLine = 10, kHeaderEnd = 11, kTextLine = 12, kFingerprint = 14, kDate = 15,
             kClosing = 16;

// Takes line numbers counted from 1, as the reports do, and returns a reference so that the damage
// edits the line in place. A number outside the message throws instead of touching other memory; 0
// wraps to a huge index and throws too.
std::string& LineAt(Lines& lines, size_t number) {
    return lines.at(number - 1);
}

// One flipped bit that leaves a valid character: the case of the first
// letter after the line's opening "*".
Damage FlipLetterCase(size_t number) {
    // The number is captured by value because the damage runs long after this function has
    // returned, when the test calls it.
    return [number](Lines& lines) {
        std::string& line = LineAt(lines, number);
        // The search starts at the second character, so on a line that has no "*" the first
        // character is passed over as well.
        for (size_t i = 1; i < line.size(); ++i) {
            if (std::isalpha(static_cast<unsigned char>(line[i]))) {
                // 0x20 is the bit that separates upper and lower case in ASCII: 'Q' (0x51) becomes
                // 'q' (0x71). Both are base64 characters, so the line still decodes, but to other
                // bytes.
                line[i] ^= 0x20;
                return;
            }
        }
        // FAIL and the ASSERT macros return from the enclosing function, which must return void;
        // here that is the lambda, not the test that calls it.
        FAIL() << "no letter on line " << number;
    };
}

// One flipped bit in a hexadecimal digit: an even digit becomes the next.
Damage FlipDigit(size_t number) {
    return [number](Lines& lines) {
        std::string& line = LineAt(lines, number);
        // Even digits only, because flipping their lowest bit gives a digit again: '2' becomes '3'
        // and '8' becomes '9'.
        const size_t at = line.find_first_of("02468");
        // A line without an even digit fails here instead of being indexed with npos.
        ASSERT_NE(at, std::string::npos);
        line[at] ^= 1;
    };
}

// Both ends are included and counted from 1: Erase(5, 9) removes indices 4 to 8, the whole key
// block. The lines below move up, so a report names the position in the shortened message.
Damage Erase(size_t first, size_t last) {
    return [first, last](Lines& lines) { lines.erase(lines.begin() + first - 1, lines.begin() + last); };
}

Damage Double(size_t number) {
    return [number](Lines& lines) { lines.insert(lines.begin() + number, LineAt(lines, number)); };
}

// Replaces the whole line, so a caller whose line opens with "*" has to include it in the text.
Damage Replace(size_t number, std::string text) {
    return [number, text](Lines& lines) { LineAt(lines, number) = text; };
}

Damage KeepLines(size_t count) {
    return [count](Lines& lines) { lines.resize(count); };
}

// For the cases where the message is intact and the key file is what gets refused.
Damage NoDamage() {
    return [](Lines&) {};
}

// The name serves as the test's name and as the stem of the message and output files, so it must
// be unique and made of letters, digits and underscores. The key file is looked up in the suite's
// shared folder. The report leaves out the "scrivlet-open: " in front and the line feed at the
// end, which the test adds.
struct Case {
    const char* name;
    Damage damage;
    const char* keyFile;
    std::string report;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The detail follows the sentence directly and brings its own punctuation, a comma or a colon. The
// key ID is the one the suite's message is written with.
std::string AnotherKey(const std::string& detail) {
    return "the message was written for another key (key ID \"alice\")" + detail;
}

// The line is counted in the message after the damage, which can differ from where the part stood
// before.
std::string Damaged(size_t line, const std::string& what) {
    return "the message is damaged at line " + std::to_string(line) + ": " + what;
}

// A bare hexadecimal key and a "Key:" line both have to end in this same report, with only the
// file name differing.
std::string KeyFileGiven(const std::string& name) {
    return "'" + name +
           "' is a key file: it holds the public key that messages are written with; opening them needs the "
           "private key file made with it";
}

// The limit of 457 is part of the wording; the case with 456 bits checks the key just below it.
std::string TooSmall(const std::string& name, int bits) {
    return "the private key in '" + name + "' has " + std::to_string(bits) +
           " bits, fewer than 457, the smallest key a message can be written for";
}

// Shared by the cases that change the IV, the text block or the fingerprint itself: each of them
// still parses, and the mismatch does not tell which part was changed.
const std::string kFingerprintMismatch =
    "the fingerprint does not match the text: the message was altered or damaged";

std::vector<Case> Cases() {
    return {
        {"another_key_of_the_same_size", NoDamage(), "second.pem",
         AnotherKey(", or its key block at line 5 is damaged")},
        {"another_smaller_key", NoDamage(), "rsa1024.pem",
         AnotherKey(": its key block is 256 bytes, this private key's modulus 128")},
        {"another_larger_key", NoDamage(), "rsa4096.pem",
         AnotherKey(": its key block is 256 bytes, this private key's modulus 512")},
        {"bit_flipped_in_key_block", FlipLetterCase(kKeyLine + 1), "rsa2048.pem",
         AnotherKey(", or its key block at line 5 is damaged")},
        {"bit_flipped_in_iv", FlipLetterCase(kIvLine), "rsa2048.pem", kFingerprintMismatch},
        {"bit_flipped_in_text_block", FlipLetterCase(kTextLine + 1), "rsa2048.pem", kFingerprintMismatch},
        {"bit_flipped_in_fingerprint", FlipDigit(kFingerprint), "rsa2048.pem", kFingerprintMismatch},
        {"bit_flipped_in_date_block", FlipLetterCase(kDate), "rsa2048.pem",
         Damaged(kDate, "the date block does not hold a date stamp")},
        {"wrong_fingerprint", Replace(kFingerprint, "*" + std::string(32, '0')), "rsa2048.pem",
         kFingerprintMismatch},
        {"bad_base64_in_text_block", [](Lines& l) { LineAt(l, kTextLine)[10] = '!'; }, "rsa2048.pem",
         Damaged(kTextLine, "the text block is not valid base64")},
        {"bad_base64_in_key_block", [](Lines& l) { LineAt(l, kKeyLine)[1] = '.'; }, "rsa2048.pem",
         Damaged(kKeyLine, "the key block is not valid base64")},
        {"base64_line_too_long", [](Lines& l) { LineAt(l, kKeyLine) += "AAAA"; }, "rsa2048.pem",
         Damaged(kKeyLine, "a line of the key block is longer than 72 characters")},
        {"key_block_line_missing", Erase(kKeyLine + 1, kKeyLine + 1), "rsa2048.pem",
         AnotherKey(": its key block is 202 bytes, this private key's modulus 256")},
        // Refused before any RSA work: the work a key block can cause is
        // bounded by the private key, not by the message.
        {"key_block_of_a_huge_key",
         [](Lines& l) {
             l.erase(l.begin() + kKeyLine - 1, l.begin() + kKeyLine + 4);
             // 100 lines of 72 characters are 7200 characters, which decode to the 5400 bytes in
             // the report.
             l.insert(l.begin() + kKeyLine - 1, 100, std::string(72, 'A'));
             // The opening "*" does not count towards the 72 characters, so this line is not
             // refused as too long and the size of the block decides.
             l[kKeyLine - 1].insert(0, "*");
         },
         "rsa2048.pem", AnotherKey(": its key block is 5400 bytes, this private key's modulus 256")},
        {"key_block_missing", Erase(kKeyLine, kKeyLine + 4), "rsa2048.pem", Damaged(6, "expected the IV")},
        {"iv_missing", Erase(kIvLine, kIvLine), "rsa2048.pem", Damaged(kIvLine, "expected the IV")},
        {"iv_doubled", Double(kIvLine), "rsa2048.pem", Damaged(kHeaderEnd, "expected \"**\"")},
        {"iv_too_short", Replace(kIvLine, "*AAAAAAAAAAAAAAAAAAAA"), "rsa2048.pem",
         Damaged(kIvLine, "the IV is 15 bytes, not 16")},
        {"header_end_missing", Erase(kHeaderEnd, kHeaderEnd), "rsa2048.pem",
         Damaged(kIvLine, "a line of the IV is shorter than 72 characters")},
        {"text_block_missing", Erase(kTextLine, kTextLine + 1), "rsa2048.pem",
         Damaged(kTextLine, "expected the text block")},
        {"text_block_shorter_than_17_bytes",
         [](Lines& l) {
             l.erase(l.begin() + kTextLine);
             // 24 characters with two of padding decode to 16 bytes, one fewer than the smallest
             // text block accepted.
             LineAt(l, kTextLine) = "AAAAAAAAAAAAAAAAAAAAAA==";
         },
         "rsa2048.pem", Damaged(kTextLine, "the text block holds 16 bytes, fewer than 17")},
        {"text_line_shortened", [](Lines& l) { LineAt(l, kTextLine).resize(68); }, "rsa2048.pem",
         Damaged(kTextLine, "a line of the text block is shorter than 72 characters")},
        {"fingerprint_missing", Erase(kFingerprint, kFingerprint), "rsa2048.pem",
         Damaged(kFingerprint, "expected \"*\" and the 32 hexadecimal digits of the fingerprint")},
        {"fingerprint_doubled", Double(kFingerprint), "rsa2048.pem",
         Damaged(kClosing, "expected the closing \"*\"")},
        {"date_block_missing", Erase(kDate, kDate), "rsa2048.pem", Damaged(kDate, "expected the date block")},
        {"date_block_of_three_blocks", Replace(kDate, "*" + std::string(64, 'A')), "rsa2048.pem",
         Damaged(kDate, "the date block is 48 bytes, not 16 or 32")},
        {"date_block_doubled", Double(kDate), "rsa2048.pem", Damaged(kClosing, "expected the closing \"*\"")},
        {"closing_line_missing", Erase(kClosing, kClosing), "rsa2048.pem",
         "the message is truncated: the input ends after line 15 without the closing \"*\" line"},
        {"truncated_in_text_block", KeepLines(kTextLine), "rsa2048.pem",
         "the message is truncated: the input ends after line 12 without the closing \"*\" line"},
        {"truncated_in_key_line",
         [](Lines& l) {
             l.resize(kKeyLine + 2);
             l.back().resize(30);
         },
         "rsa2048.pem",
         "the message is truncated: the input ends after line 7 without the closing \"*\" line"},
        {"truncated_after_banner", KeepLines(1), "rsa2048.pem",
         "the message is truncated: the input ends after line 1 without the closing \"*\" line"},
        {"host_line_damaged", Replace(2, "Availble from www.scrivlet.org"), "rsa2048.pem",
         Damaged(2, "expected \"Available from <host>\"")},
        {"id_line_missing", Erase(3, 3), "rsa2048.pem", Damaged(3, "expected \"ID:<key ID>\"")},
        {"empty_line_missing", Erase(4, 4), "rsa2048.pem", Damaged(4, "expected an empty line")},
        {"empty_input", KeepLines(0), "rsa2048.pem", "not a Scrivlet message: the input is empty"},
        {"no_banner", Erase(1, 1), "rsa2048.pem",
         "not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""},
        {"encrypted_pkcs8_pem", NoDamage(), "encrypted8.pem",
         "the private key in 'encrypted8.pem' is protected by a passphrase and there is no terminal to ask "
         "for it; give it with --passphrase-file FILE"},
        {"encrypted_pkcs1_pem", NoDamage(), "encrypted1.pem",
         "the private key in 'encrypted1.pem' is encrypted in OpenSSL's traditional form, which is not read "
         "here; convert it with: openssl pkcs8 -topk8 -v2 aes-256-cbc -in 'encrypted1.pem' -out new.pem"},
        {"public_key_pem", NoDamage(), "public.pem",
         "'public.pem' holds a public key; opening a message needs the private key"},
        {"public_key_der", NoDamage(), "public.der",
         "'public.der' holds a public key; opening a message needs the private key"},
        {"bare_key_hex_given_as_private_key", NoDamage(), "rsa2048.hex", KeyFileGiven("rsa2048.hex")},
        {"key_file_given_as_private_key", NoDamage(), "alice.key", KeyFileGiven("alice.key")},
        {"key_file_missing", NoDamage(), "missing.pem",
         "Failed to open file 'missing.pem': No such file or directory"},
        {"key_file_is_a_folder", NoDamage(), ".", "Failed to read file '.': Is a directory"},
        // The library's OAEP decoding reads out of bounds for these.
        {"key_of_64_bits", NoDamage(), "rsa64.pem", TooSmall("rsa64.pem", 64)},
        {"key_of_160_bits", NoDamage(), "rsa160.pem", TooSmall("rsa160.pem", 160)},
        {"key_block_as_long_as_a_key_of_128_bits",
         [](Lines& l) {
             l.erase(l.begin() + kKeyLine, l.begin() + kIvLine - 1);
             // 24 characters with two of padding are 16 bytes, exactly the length of a 128-bit
             // modulus. The lengths agree, so only the limit on the key's size can refuse this
             // case.
             LineAt(l, kKeyLine) = "*q83vEjRWeJCrze8SNFZ4kA==";
         },
         "rsa128.pem", TooSmall("rsa128.pem", 128)},
        {"key_of_456_bits", NoDamage(), "rsa456.pem", TooSmall("rsa456.pem", 456)},
        {"no_message_at_all",
         [](Lines& l) {
             // Replaces every line, so no banner is left to find.
             l = {"a text file", "given where the message belongs"};
         },
         "rsa2048.pem", "not a Scrivlet message: no line reads \"Scrivlet Encoder/Decoder Version: 1.6\""},
    };
}

// The folder and the message are made once, because the key files take several openssl runs. Cases
// can share them since each one damages its own copy of the lines and writes files under its own
// name.
class DamagedInput : public ::testing::TestWithParam<Case> {
protected:
    // One message and one set of key files for all cases.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        std::string text;
        // The length matters: two base64 lines of 72 characters hold at most 108 bytes, so a
        // longer text can push the fingerprint and all below it off the line numbers in the
        // constants.
        for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
        message_ = WriteMessage("rsa2048", "alice", text);
        const std::string pem = KeyPem("rsa2048");
        // The commands run in the suite's folder, under the names the table uses. The hexadecimal
        // key must be copied before alice.key is built from it. The first openssl command gives an
        // encrypted PKCS#8 file and the second, with -traditional, the older form, which have
        // different reports. No command makes missing.pem, which its case relies on.
        Shell("cp " + pem + " " + KeyPem("rsa1024") + " " + KeyPem("rsa4096") + " " + KeyPem("rsa64") + " " +
                  KeyPem("rsa128") + " " + KeyPem("rsa160") + " " + KeyPem("rsa456") + " " + kKeys +
                  "/rsa2048.hex .;"
                  "printf 'Key:alice:%s\\n' \"$(cat rsa2048.hex)\" > alice.key;"
                  "cp " +
                  KeyPem("rsa2048-second") +
                  " second.pem;"
                  "openssl pkey -in " +
                  pem +
                  " -aes128 -passout pass:secret -out encrypted8.pem;"
                  "openssl rsa -in " +
                  pem +
                  " -traditional -aes128 -passout pass:secret -out encrypted1.pem 2>/dev/null;"
                  "openssl pkey -in " +
                  pem +
                  " -pubout -out public.pem;"
                  "openssl pkey -in " +
                  pem + " -pubout -outform DER -out public.der",
              dir_->path());
    }
    // Ends the folder's life with the suite instead of leaving it to the destruction of static
    // objects at exit.
    static void TearDownTestSuite() { dir_.reset(); }

    // A pointer, so that the folder is made when the suite starts and not while the program loads.
    static std::unique_ptr<TempDir> dir_;
    // Stays undamaged throughout: a test splits it into lines of its own before changing anything.
    static std::string message_;
};

std::unique_ptr<TempDir> DamagedInput::dir_;
std::string DamagedInput::message_;

// Runs one row: damages a copy of the message, writes it to the shared folder, opens it with the
// row's key file and checks the status, both output streams and the output file.
TEST_P(DamagedInput, IsReportedInOneLineAndNothingIsWritten) {
    const Case& c = GetParam();
    Lines lines = SplitLines(message_);
    // Guards the line constants: if the message no longer has 16 lines, the test stops here
    // instead of damaging the wrong part.
    ASSERT_EQ(lines.size(), kClosing);
    c.damage(lines);
    const std::string name = std::string(c.name) + ".msg";
    const std::string out = std::string(c.name) + ".out";
    WriteFile(*dir_ / name, JoinLines(lines));
    // The file names are relative and resolve in the shared folder, which keeps its path out of
    // the expected reports.
    const ProcessResult result = RunOpener({std::string("-k") + c.keyFile, name, out}, "", dir_->path());
    EXPECT_EQ(result.status, 1);
    // Compares the whole of standard error, so a second line or a missing line feed fails as well.
    EXPECT_EQ(result.err, "scrivlet-open: " + c.report + "\n");
    EXPECT_EQ(result.out, "");
    // A result other than 0 means the file is not there. The name belongs to this case alone, so
    // no other case can have left it behind.
    EXPECT_NE(access((*dir_ / out).c_str(), F_OK), 0) << "the output file was created";
}

// The last argument names each test after its case instead of its index, so that a failure can be
// found and run by name.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Covers both ends of the command line: first the message file does not exist, then the message is
// sound but the folder for its output does not.
TEST(FileErrors, AMissingMessageAndAnUncreatableOutputAreReported) {
    TempDir dir;
    const ProcessResult missing = RunOpener({"-k" + KeyPem("rsa2048"), "missing.msg"}, "", dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "scrivlet-open: Failed to open file 'missing.msg': No such file or directory\n");
    WriteFile(dir / "message", WriteMessage("rsa2048", "", "opened, but it has nowhere to go"));
    const ProcessResult uncreatable =
        RunOpener({"-k" + KeyPem("rsa2048"), "message", "no-folder/out"}, "", dir.path());
    EXPECT_EQ(uncreatable.status, 1);
    EXPECT_EQ(uncreatable.err,
              "scrivlet-open: Failed to create file 'no-folder/out': No such file or directory\n");
}

// Opening the output for writing would empty the message before or after it was read, so the
// opener has to notice that both names lead to one file.
TEST(FileErrors, TheMessageIsNeverItsOwnOutput) {
    TempDir dir;
    const std::string message = WriteMessage("rsa2048", "", "kept as it was");
    WriteFile(dir / "message", message);
    // The link's target is relative and resolves in the link's own folder.
    ASSERT_EQ(symlink("message", (dir / "link").c_str()), 0);
    // Three ways to name the same file; comparing the names as text would catch only the first.
    for (const std::string output : {"message", "./message", "link"}) {
        const ProcessResult same = RunOpener({"-k" + KeyPem("rsa2048"), "message", output}, "", dir.path());
        EXPECT_EQ(same.status, 1) << output;
        EXPECT_EQ(same.out, "") << output;
        EXPECT_EQ(same.err,
                  "scrivlet-open: Failed to create file '" + output + "': input file is output file\n");
        // Checked after each attempt, because a refusal that came after the file was emptied would
        // still give the right report.
        EXPECT_EQ(ReadFile(dir / "message"), message) << output;
    }
}

// On Linux a folder can be opened for reading and fails only at the first read, so the report
// speaks of reading and not of opening.
TEST(FileErrors, AFolderAsTheMessageIsReported) {
    TempDir dir;
    const ProcessResult folder = RunOpener({"-k" + KeyPem("rsa2048"), ".", "out"}, "", dir.path());
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "scrivlet-open: failed to read the message: Is a directory\n");
    EXPECT_NE(access((dir / "out").c_str(), F_OK), 0) << "the output file was created";
}

// /dev/full can be opened, but writing to it fails as on a full disk, so the error comes up only
// once the text is written or flushed. The message comes through /dev/stdin because the output is
// named after an input file.
TEST(FileErrors, AFailedWriteIsReported) {
    const ProcessResult full =
        RunOpener({"-k" + KeyPem("rsa2048"), "/dev/stdin", "/dev/full"}, WriteMessage("rsa2048", "", "text"));
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "scrivlet-open: failed to write the text: No space left on device\n");
}

}  // namespace
