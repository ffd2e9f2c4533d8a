// The CGI request reader: which method is which, and how much of the body
// is read for each announced length, cap and input.
#include "form/cgi_request.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace {

using Outcome = FormRequest::Outcome;

// Case and trailing spaces count, and a null pointer, the unset variable, is an accepted input
// that gives kOther.
TEST(MethodOf, TakesOnlyTheExactNames) {
    const struct {
        const char* method;
        RequestMethod expected;
    } cases[] = {
        {"POST", RequestMethod::kPost}, {"GET", RequestMethod::kGet},     {"post", RequestMethod::kOther},
        {"get", RequestMethod::kOther}, {"POST ", RequestMethod::kOther}, {"HEAD", RequestMethod::kOther},
        {"", RequestMethod::kOther},    {nullptr, RequestMethod::kOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MethodOf(c.method), c.expected) << (c.method ? c.method : "(unset)");
    }
}

// One request and all that must come of it: the first fields go into ReadFormRequest, those from
// `outcome` on are compared.
struct RequestCase {
    const char* name;
    const char* contentLength;  // null: unset
    long long cap;
    std::string input;
    Outcome outcome;
    // The announced length as parsed, even when it is negative or refused; `received` counts the
    // bytes really read.
    long long length;
    size_t received;
    FieldMap fields;
    std::string leftUnread;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

// Sixteen bytes, the number the lengths below are set around. It must stand above kCases, which
// copies it during start-up.
const std::string kForm = "key=abc&data=x+y";
const FieldMap kFields{{"key", "abc"}, {"data", "x y"}};

// A length without digits counts as 0, and one too big for the type becomes kAnyLength. The cap is
// held against the announced length before anything is read: 17 under a cap of 16 leaves the whole
// body unread. A body that ends early gives no fields, though its bytes were taken. A cut at 10
// leaves "key=abc&da", so "da" appears with an empty value.
const RequestCase kCases[] = {
    {"whole_body", "16", kAnyLength, kForm, Outcome::kRead, 16, 16, kFields, ""},
    {"length_unset", nullptr, kAnyLength, kForm, Outcome::kNoLength, 0, 0, {}, kForm},
    {"length_zero", "0", kAnyLength, kForm, Outcome::kRead, 0, 0, {}, kForm},
    {"length_empty", "", kAnyLength, kForm, Outcome::kRead, 0, 0, {}, kForm},
    {"length_not_a_number", "abc", kAnyLength, kForm, Outcome::kRead, 0, 0, {}, kForm},
    {"length_negative", "-5", kAnyLength, kForm, Outcome::kRead, -5, 0, {}, kForm},
    {"length_negative_under_a_cap", "-5", 4, kForm, Outcome::kRead, -5, 0, {}, kForm},
    {"length_with_letters", "7abc", kAnyLength, kForm, Outcome::kRead, 7, 7, {{"key", "abc"}}, "&data=x+y"},
    {"longer_body_cut_at_length",
     "10",
     kAnyLength,
     kForm,
     Outcome::kRead,
     10,
     10,
     {{"key", "abc"}, {"da", ""}},
     "ta=x+y"},
    {"body_one_byte_short", "17", kAnyLength, kForm, Outcome::kIncomplete, 17, 16, {}, ""},
    {"no_body", "5", kAnyLength, "", Outcome::kIncomplete, 5, 0, {}, ""},
    {"length_past_any_integer",
     "99999999999999999999999999",
     kAnyLength,
     kForm,
     Outcome::kIncomplete,
     kAnyLength,
     16,
     {},
     ""},
    {"length_at_the_cap", "16", 16, kForm, Outcome::kRead, 16, 16, kFields, ""},
    {"length_over_the_cap", "17", 16, kForm, Outcome::kTooLarge, 17, 0, {}, kForm},
    {"huge_length_over_the_cap",
     "99999999999999999999999999",
     16,
     kForm,
     Outcome::kTooLarge,
     kAnyLength,
     0,
     {},
     kForm},
};

class ReadFormRequestCase : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ReadFormRequestCase, ReadsNoMoreThanAnnounced) {
    const RequestCase& c = GetParam();
    std::istringstream input(c.input);
    const FormRequest request = ReadFormRequest(c.contentLength, c.cap, input);
    EXPECT_EQ(request.outcome, c.outcome);
    EXPECT_EQ(request.length, c.length);
    EXPECT_EQ(request.received, c.received);
    EXPECT_EQ(request.fields, c.fields);
    input.clear();
    // The iterator goes on in the stream buffer where ReadFormRequest stopped, so one byte read
    // too many would show here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), c.leftUnread);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadFormRequestCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

// Bytes that a text stream might change arrive as they were sent.
TEST(ReadFormRequest, KeepsEveryByte) {
    // The length is given because the zero byte would otherwise end the string: 5 bytes of
    // "data=", 4 raw bytes and 3 for "%00" make 12.
    const std::string body("data=\r\n\0\xff%00", 12);
    std::istringstream input(body);
    const FormRequest request = ReadFormRequest("12", kAnyLength, input);
    ASSERT_EQ(request.outcome, Outcome::kRead);
    // The raw zero byte and the decoded "%00" both arrive, which makes 5 bytes.
    EXPECT_EQ(request.fields.at("data"), std::string("\r\n\0\xff\0", 5));
}

}  // namespace
