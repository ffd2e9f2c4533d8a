// The header fields and parameters the container and the mail reader share.
#include "mime/header_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ParameterCase {
    std::string value;
    std::string name;
    std::optional<std::string> found;
};

class Parameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(Parameters, AreRead) {
    EXPECT_EQ(ParameterOf(GetParam().value, GetParam().name), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Parameters,
    ::testing::Values(ParameterCase{"multipart/mixed; boundary=\"a b;c\"", "boundary", "a b;c"},
                      ParameterCase{"multipart/mixed; BOUNDARY=abc ; x=y", "boundary", "abc"},
                      ParameterCase{"multipart/mixed;boundary=\"q\\\"uote\"", "boundary", "q\"uote"},
                      ParameterCase{"multipart/mixed", "boundary", std::nullopt},
                      ParameterCase{"multipart/mixed; boundary", "boundary", ""},
                      ParameterCase{"attachment; filename*=UTF-8''%E2%82%AC%20rate.pdf", "filename*",
                                    "\xe2\x82\xac rate.pdf"},
                      ParameterCase{"attachment; filename*=utf-8'en'a%2Fb", "filename*", "a/b"},
                      ParameterCase{"attachment; filename*=UTF-8''100%", "filename*", "100%"},
                      ParameterCase{"attachment; filename=\"plain.txt\"", "filename*", std::nullopt},
                      ParameterCase{"attachment; filename=\"plain.txt\"", "filename", "plain.txt"},
                      ParameterCase{"attachment; filename=\"never ends", "filename", "never ends"}));

TEST(HeaderFields, AreReadUpToTheEmptyLineWithContinuations) {
    const std::string part = "Content-Type: text/plain;\r\n charset=utf-8\r\nX: 1\r\n\r\nbody";
    std::vector<HeaderField> fields;
    size_t bodyStart = 0;
    ASSERT_EQ(ReadHeaderFields(part.data(), part.size(), 0, 1000, fields, bodyStart), HeaderRead::kRead);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].value, " text/plain; charset=utf-8");
    EXPECT_EQ(part.substr(bodyStart), "body");
    EXPECT_EQ(MediaTypeOf(*FieldValue(fields, "content-type")), "text/plain");
}

TEST(HeaderFields, StopAtTheBound) {
    const std::string part = "X-Long: " + std::string(5000, 'x') + "\n\nbody";
    std::vector<HeaderField> fields;
    size_t bodyStart = 0;
    EXPECT_EQ(ReadHeaderFields(part.data(), part.size(), 0, 4096, fields, bodyStart), HeaderRead::kTooLong);
    EXPECT_EQ(ReadHeaderFields(part.data(), part.size(), 0, 5010, fields, bodyStart), HeaderRead::kRead);
}

TEST(HeaderFields, AnEmptyFirstLineIsAnEmptyHeader) {
    const std::string part = "\r\nbody";
    std::vector<HeaderField> fields;
    size_t bodyStart = 0;
    EXPECT_EQ(ReadHeaderFields(part.data(), part.size(), 0, 100, fields, bodyStart), HeaderRead::kRead);
    EXPECT_TRUE(fields.empty());
    EXPECT_EQ(bodyStart, 2u);
}

TEST(HeaderFields, ALineThatIsNoFieldIsNoHeader) {
    const std::string part = "no field here\n\nbody";
    std::vector<HeaderField> fields;
    size_t bodyStart = 0;
    EXPECT_EQ(ReadHeaderFields(part.data(), part.size(), 0, 100, fields, bodyStart), HeaderRead::kNoHeader);
}

}  // namespace
