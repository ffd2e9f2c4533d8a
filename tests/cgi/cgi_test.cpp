// The program run as a web server runs a CGI program: REQUEST_METHOD and
// CONTENT_LENGTH among the usual CGI variables, the form body on standard
// input, the page read back from standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "made_key.h"
#include "message_opener.h"
#include "process.h"

namespace {

using namespace std::string_literals;

// SCRIVLET_TESTDATA has to be a string literal, since it is joined to "/keys" at compile time.
// KeyHex reads this path while kHex is being initialised, so it must stay defined above kHex.
const std::string kKeys = SCRIVLET_TESTDATA "/keys";
// Passed as argv0 and not the path that is started, which is SCRIVLET_BINARY; the expected error
// lines therefore begin with this path.
const std::string kProgram = "/usr/lib/cgi-bin/scrivlet";
// Also built into the regular expression of a CgiBody test, so it must hold no characters with a
// special meaning there.
const std::string kHeader = "Content-type: text/plain\n\n";
const std::string kOk = "__OK__\n";

// Line ends are stripped so that the hex can stand in the middle of a form body, directly before
// "&data=".
std::string KeyHex(const std::string& name) {
    std::string hex = ReadFile(kKeys + "/" + name + ".hex");
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    return hex;
}

const std::string kHex = KeyHex("rsa1024");
// %3A decodes to a colon, so the key value reads "Key:alice:" and the hex, and the rows expect
// "alice" back as the key ID.
const std::string kKeyField = "key=Key%3Aalice%3A" + kHex;

// Text shorter than 17 bytes is expected back filled with spaces to 17; longer text stays as it
// is. "x" becomes x and 16 spaces, an empty text 17 spaces.
std::string Padded(std::string text) {
    if (text.size() < 17) text.resize(17, ' ');
    return text;
}

// What a web server puts into a CGI program's environment besides the two
// variables the program reads; none of these may change the answer.
std::vector<std::string> ServerEnvironment(const std::optional<std::string>& method,
                                           const std::optional<std::string>& length) {
    // The query string carries a key and data of its own, so a program that took its fields from
    // there would give a different page.
    std::vector<std::string> env = {
        "GATEWAY_INTERFACE=CGI/1.1",
        "SERVER_SOFTWARE=test",
        "SERVER_PROTOCOL=HTTP/1.1",
        "SCRIPT_NAME=/cgi-bin/scrivlet",
        "QUERY_STRING=key=zz&data=query",
        "CONTENT_TYPE=text/plain",
        "PATH=/usr/bin:/bin",
    };
    // nullopt leaves the variable out, while an empty string sets it to nothing. The rows
    // missing_content_length and length_empty expect different pages for the two.
    if (method) env.push_back("REQUEST_METHOD=" + *method);
    if (length) env.push_back("CONTENT_LENGTH=" + *length);
    return env;
}

ProcessResult RunRequest(const std::optional<std::string>& method, const std::optional<std::string>& length,
                         const std::string& body) {
    ProcessRun run;
    run.argv0 = kProgram;
    run.env = ServerEnvironment(method, length);
    // The body goes in whole whatever the length says, which lets a row announce more or fewer
    // bytes than it sends.
    run.stdinText = body;
    return RunProgram(SCRIVLET_BINARY, run);
}

// A message expected on the page: the test key that opens it, the key ID
// it names and the text it holds before padding.
struct Message {
    // File name under kKeys without ".pem". It must belong to the public hex in the row's body, or
    // the message cannot be opened.
    std::string key;
    std::string keyId;
    std::string text;
};

// The rows in Cases fill these fields by position, so a field added in the middle shifts the
// values after it.
struct CgiCase {
    std::string name;
    std::optional<std::string> method;
    std::optional<std::string> length;  // the body's own size when "="
    std::string body;
    // Expected page after the header: a report line, or, when `message` is
    // set, that message followed by "__OK__".
    std::string page;
    std::optional<Message> message;
    // Compared with the whole of standard error, so an empty string means that nothing may be
    // printed there.
    std::string err;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CgiCase; without it a failing row would be shown as raw bytes.
void PrintTo(const CgiCase& c, std::ostream* os) {
    *os << c.name;
}

// Answers swaps this mark for the body's size before the run, so no row can announce a literal
// "=".
const std::string kAsIs = "=";

std::vector<CgiCase> Cases() {
    const std::string noKey = "You must provide the public key in parameter 'key'\n";
    const std::string noData = "You must provide some data to encrypt in parameter 'data'\n";
    const std::string badKey = "The public key appears to be in an invalid format.\n";
    // Decodes to goodText: "+" gives a space and %25 a percent sign, while %26 hides an ampersand
    // that would otherwise end the field. The result is 21 bytes long, so it gets no padding.
    const std::string good = kKeyField + "&data=Pay+50%25+to+%22B%26C%22%3D%0D%0Aok";
    const std::string goodText = "Pay 50% to \"B&C\"=\r\nok";
    const auto alice = [](const std::string& text) { return Message{"rsa1024", "alice", text}; };
    const std::string writerFailed = kProgram + ": encryption process failed: ";
    // Takes the same bit count as the row's MadePublicKeyHex call; the two must be changed
    // together.
    const auto modulusRefused = [](size_t bits) {
        return "RSA modulus of " + std::to_string(bits) + " bits exceeds the limit of 16384 bits\n";
    };
    // Rows with a message leave the page empty, because Answers does not compare it for them. Some
    // numbers are worked out: good.size() - 2 drops the final "ok"; "12abc" counts as 12 against a
    // body of 11 bytes; 4294967306 is 2^32 + 10 and, cut to 32 bits, would become 10 and let the
    // read succeed. The 456-bit modulus fills 57 bytes, of which OAEP with SHA-1 takes 42, leaving
    // 15 for a message of 16.
    return {
        {"post_all_well", "POST", kAsIs, good, "", alice(goodText), "", 0},
        {"bare_key_hex", "POST", kAsIs, "data=x&key=" + KeyHex("rsa2048"), "", Message{"rsa2048", "", "x"},
         "", 0},
        {"nul_and_high_bytes_kept", "POST", kAsIs, kKeyField + "&data=%00a\0\xe9\xff%80"s, "",
         alice("\0a\0\xe9\xff\x80"s), "", 0},
        {"empty_data", "POST", kAsIs, kKeyField + "&data=", "", alice(""), "", 0},
        {"bare_data_field", "POST", kAsIs, "data&" + kKeyField, "", alice(""), "", 0},
        {"last_key_and_data_win", "POST", kAsIs, "key=bad&data=first&" + kKeyField + "&data=last", "",
         alice("last"), "", 0},
        {"longer_body_cut_at_length", "POST", std::to_string(good.size() - 2), good + "&data=late", "",
         alice(goodText.substr(0, goodText.size() - 2)), "", 0},
        {"length_with_sign_and_letters", "POST", " +" + std::to_string(good.size()) + "abc", good, "",
         alice(goodText), "", 0},
        {"missing_content_length", "POST", std::nullopt, good, "CGI missing CONTENT_LENGTH\n", std::nullopt,
         "", 1},
        {"body_one_byte_short", "POST", std::to_string(good.size() + 1), good,
         "Input failed after " + std::to_string(good.size()) + " bytes\n", std::nullopt, "", 1},
        {"length_12abc_announces_12", "POST", "12abc", "a=1&b=2&c=3", "Input failed after 11 bytes\n",
         std::nullopt, "", 1},
        {"no_body", "POST", "5", "", "Input failed after 0 bytes\n", std::nullopt, "", 1},
        {"length_past_int", "POST", "4294967306", good,
         "Input failed after " + std::to_string(good.size()) + " bytes\n", std::nullopt, "", 1},
        {"length_past_any_integer", "POST", "99999999999999999999999999", good,
         "Input failed after " + std::to_string(good.size()) + " bytes\n", std::nullopt, "", 1},
        {"length_zero", "POST", "0", good, noKey, std::nullopt, "", 1},
        {"length_empty", "POST", "", good, noKey, std::nullopt, "", 1},
        {"length_not_a_number", "POST", "abc", good, noKey, std::nullopt, "", 1},
        {"length_negative", "POST", "-5", good, noKey, std::nullopt, "", 1},
        {"length_hugely_negative", "POST", "-99999999999999999999999", good, noKey, std::nullopt, "", 1},
        {"no_fields", "POST", kAsIs, "a=1&b=2", noKey, std::nullopt, "", 1},
        {"encoded_name_is_not_key", "POST", kAsIs, "k%65y=" + kHex + "&data=x", noKey, std::nullopt, "", 1},
        {"key_without_data", "POST", kAsIs, kKeyField + "&dat=x&Data=y", noData, std::nullopt, "", 1},
        {"key_rejected", "POST", kAsIs, "key=Key%3Aalice%3Axyz" + kHex + "&data=x", badKey, std::nullopt,
         kProgram + ": 'key' parameter does not seem to contain a public key\n", 1},
        {"key_without_hex", "POST", kAsIs, "key=Key%3Aalice%3A&data=x", badKey, std::nullopt,
         kProgram + ": key missing in 'key' parameter\n", 1},
        {"key_empty", "POST", kAsIs, "key=&data=x", badKey, std::nullopt,
         kProgram + ": 'key' parameter does not seem to contain a public key\n", 1},
        {"writer_fails_on_small_key", "POST", kAsIs, "key=" + KeyHex("rsa456") + "&data=x",
         "Encryption process failed\n", std::nullopt,
         writerFailed + "RSA/OAEP-MGF1(SHA-1): message length of 16 exceeds the maximum of 15 "
                        "for this public key\n",
         1},
        {"writer_fails_on_non_key", "POST", kAsIs, "key=0123456789abcdef&data=x",
         "Encryption process failed\n", std::nullopt, writerFailed + "BER decode error\n", 1},
        // Keys whose RSA step would hold a processor for many seconds.
        {"modulus_of_4190000_bits_refused", "POST", kAsIs, "key=" + MadePublicKeyHex(4190000, 17) + "&data=x",
         "Encryption process failed\n", std::nullopt, writerFailed + modulusRefused(4190000), 1},
        {"modulus_of_65536_bits_exponent_of_65000_refused", "POST", kAsIs,
         "key=" + MadePublicKeyHex(65536, 65000) + "&data=x", "Encryption process failed\n", std::nullopt,
         writerFailed + modulusRefused(65536), 1},
        {"modulus_of_16385_bits_refused", "POST", kAsIs, "key=" + MadePublicKeyHex(16385, 17) + "&data=x",
         "Encryption process failed\n", std::nullopt, writerFailed + modulusRefused(16385), 1},
        {"exponent_of_65_bits_with_4096_bit_modulus_refused", "POST", kAsIs,
         "key=" + MadePublicKeyHex(4096, 65) + "&data=x", "Encryption process failed\n", std::nullopt,
         writerFailed + "RSA public exponent of 65 bits exceeds the limit of 64 bits for a modulus longer "
                        "than 3072 bits\n",
         1},
        {"largest_key_within_the_limits", "POST", kAsIs,
         "key=Key%3Abig%3A" + KeyHex("rsa16384-e64") + "&data=x", "", Message{"rsa16384-e64", "big", "x"}, "",
         0},
        {"exponent_as_long_as_a_3072_bit_modulus", "POST", kAsIs,
         "data=x&key=" + KeyHex("rsa3072-big-exponent"), "", Message{"rsa3072-big-exponent", "", "x"}, "", 0},
        // A line end in the key ID would add lines that read as sections.
        {"key_id_with_line_ends_refused", "POST", kAsIs, "key=Key%3Aa%0D%0A*%0A**%0Ab%3A" + kHex + "&data=x",
         badKey, std::nullopt, kProgram + ": key format is invalid in 'key' parameter\n", 1},
        {"line_ends_after_the_key_hex_kept", "POST", kAsIs, kKeyField + "%0D%0A&data=x", "", alice("x"), "",
         0},
        {"get", "GET", std::nullopt, "", "GET method not yet implemented\n", std::nullopt, "", 1},
        {"get_with_body", "GET", kAsIs, good, "GET method not yet implemented\n", std::nullopt, "", 1},
        {"head", "HEAD", kAsIs, good, kOk, std::nullopt, "", 0},
        {"lower_case_post", "post", kAsIs, good, kOk, std::nullopt, "", 0},
        {"empty_method", "", kAsIs, good, kOk, std::nullopt, "", 0},
    };
}

class CgiRequest : public ::testing::TestWithParam<CgiCase> {};

TEST_P(CgiRequest, Answers) {
    const CgiCase& c = GetParam();
    // An unset length compares unequal to kAsIs and passes through as nullopt, so the variable
    // stays out of the environment.
    const auto length = c.length == kAsIs ? std::to_string(c.body.size()) : c.length;
    const ProcessResult result = RunRequest(c.method, length, c.body);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    // Has to stop the test on a mismatch: the substr below throws when the output is shorter than
    // the header.
    ASSERT_EQ(result.out.compare(0, kHeader.size(), kHeader), 0) << result.out;
    const std::string page = result.out.substr(kHeader.size());
    // Rows such as "head", which expect nothing but the "__OK__" line, also end here, since they
    // have no message to open.
    if (!c.message) {
        EXPECT_EQ(page, c.page);
        return;
    }
    // With a page shorter than kOk the subtraction below would wrap around; a page of equal size
    // would hold no message.
    ASSERT_GT(page.size(), kOk.size());
    ASSERT_EQ(page.substr(page.size() - kOk.size()), kOk) << page;
    const std::string message = page.substr(0, page.size() - kOk.size());
    OpenedMessage opened;
    // An empty result stands for success. ASSERT keeps the checks below from reading fields that
    // were not filled in.
    ASSERT_EQ(OpenMessage(message, kKeys + "/" + c.message->key + ".pem", opened), "");
    EXPECT_EQ(opened.keyId, c.message->keyId);
    EXPECT_EQ(opened.text, Padded(c.message->text));
}

// GoogleTest builds the test names from these row names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CgiRequest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A body announced and sent in full but larger than the process may hold:
// the read stops where memory runs out and the request ends in the short-body
// report, not in an abort.
TEST(CgiBody, BeyondWhatCanBeHeldEndsInTheShortBodyReport) {
#ifdef SCRIVLET_SANITIZED
    GTEST_SKIP() << "AddressSanitizer cannot start under a memory limit";
#endif
    // 1 GiB, four times the 262144 KiB (256 MiB) that the shell allows below.
    const unsigned long long bodySize = 1ULL << 30;
    TempDir dir;
    const std::string bodyPath = dir / "body";
    // The file has to exist before resize_file can extend it.
    WriteFile(bodyPath, "");
    std::filesystem::resize_file(bodyPath, bodySize);  // sparse: reads as NUL bytes

    ProcessRun run;
    run.argv0 = "sh";
    // The shell lowers its own address space limit, given in KiB, and exec then puts the program
    // in its place, so the limit carries over and the status seen is the program's. "$0" is the
    // word after the script, here the path of the binary.
    run.args = {"-c", "ulimit -v 262144 && exec \"$0\"", SCRIVLET_BINARY};
    // Announces exactly the size of the file, so a short read cannot come from a body that ended
    // early.
    run.env = ServerEnvironment("POST", std::to_string(bodySize));
    run.stdinPath = bodyPath;
    const ProcessResult result = RunProgram("/bin/sh", run);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    std::smatch match;
    // regex_match has to cover the whole output, so a further line after the report fails the test
    // as well.
    ASSERT_TRUE(
        std::regex_match(result.out, match, std::regex(kHeader + "Input failed after ([0-9]+) bytes\n")))
        << result.out;
    // Where memory runs out varies between systems, so the count is only bracketed: above zero
    // shows that reading began, below bodySize that it stopped early.
    const unsigned long long kept = std::stoull(match[1]);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, bodySize);
}

// A body that fits in memory once but not twice: splitting the form copies
// the text, and so does handing it to the writer. Memory running out at
// either step ends in one report line and status 1, never in an abort.
TEST(CgiBody, MemoryRunningOutEndsInOneReportLine) {
#ifdef SCRIVLET_SANITIZED
    GTEST_SKIP() << "AddressSanitizer cannot start under a memory limit";
#endif
    // About 58594 KiB. Two copies take about 117188 KiB and three about 175782, so the first limit
    // below (100000) lies under two copies and the second (160000) between two and three.
    const unsigned long long bodySize = 60000000;
    TempDir dir;
    const std::string bodyPath = dir / "body";
    WriteFile(bodyPath, kKeyField + "&data=");
    // Extending keeps the key field and "&data=" written above, so the data value is bodySize less
    // the length of that prefix.
    std::filesystem::resize_file(bodyPath, bodySize);  // the text: NUL bytes, sparse

    struct Limit {
        // Kept as text because it is pasted into the shell command and printed to tell which limit
        // failed.
        const char* kib;
        std::string page;
        std::string err;
    };
    // Under the lower limit splitting the form fails, and standard error stays empty. Under the
    // higher one the split succeeds and the writer fails, which is also reported on standard
    // error; that line starts with SCRIVLET_BINARY because the shell starts the program by that
    // path.
    const Limit limits[] = {
        {"100000", "Not enough memory for this request\n", ""},
        {"160000", "Encryption process failed\n", SCRIVLET_BINARY ": encryption process failed\n"},
    };
    for (const Limit& limit : limits) {
        ProcessRun run;
        run.argv0 = "sh";
        run.args = {"-c", std::string("ulimit -v ") + limit.kib + " && exec \"$0\"", SCRIVLET_BINARY};
        run.env = ServerEnvironment("POST", std::to_string(bodySize));
        run.stdinPath = bodyPath;
        const ProcessResult result = RunProgram("/bin/sh", run);

        EXPECT_EQ(result.status, 1) << limit.kib;
        EXPECT_EQ(result.out, kHeader + limit.page) << limit.kib;
        EXPECT_EQ(result.err, limit.err) << limit.kib;
    }
}

// A key option wins over REQUEST_METHOD: the run is a command-line run.
TEST(CgiMode, NotEnteredWithAKeyOption) {
    TempDir dir;
    WriteFile(dir / "key.txt", "Key:alice:" + kHex + "\n");
    ProcessRun run;
    run.argv0 = kProgram;
    run.args = {"-k", dir / "key.txt"};
    // In CGI mode a length of 0 leads to the missing-key page and status 1, as in the length_zero
    // row, so status 0 below tells the two modes apart.
    run.env = ServerEnvironment("POST", "0");
    // 21 bytes, long enough to get no padding, so the opened text is compared without Padded.
    run.stdinText = "from the command line";
    const ProcessResult result = RunProgram(SCRIVLET_BINARY, run);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    OpenedMessage opened;
    // The whole output is opened, with no header or "__OK__" line cut off first.
    ASSERT_EQ(OpenMessage(result.out, kKeys + "/rsa1024.pem", opened), "") << result.out;
    EXPECT_EQ(opened.text, "from the command line");
}

}  // namespace
