/*
 * Compares ParseContentLength with std::atoi for texts whose value fits an int, then with
 * written-out 64-bit values, up to both ends of long long and past them, where the result stays at
 * the nearer end.
 */
#include "form/content_length.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

TEST(ParseContentLength, ReadsDecimalTheWayAtoiDoes) {
    const char* texts[] = {"0",   "17",  "+17", "-17",        " \t\n\v\f\r42", "12abc",
                           "",    "abc", "-",   "+",          "- 5",           "0x10",
                           "007", "1 2", "-0",  "2147483647", "-2147483648",   "  -99x"};
    // The table stops at the two ends of int, because atoi has no defined result beyond them and
    // could not serve as the reference.
    for (const char* text : texts) {
        EXPECT_EQ(ParseContentLength(text), std::atoi(text)) << "text: '" << text << "'";
    }
}

TEST(ParseContentLength, GoesPastIntWithoutOverflow) {
    EXPECT_EQ(ParseContentLength("2147483648"), 2147483648LL);
    EXPECT_EQ(ParseContentLength("-2147483649"), -2147483649LL);
    EXPECT_EQ(ParseContentLength("9223372036854775807"), LLONG_MAX);
    EXPECT_EQ(ParseContentLength("-9223372036854775808"), LLONG_MIN);
}

TEST(ParseContentLength, SaturatesBeyondTheLargestValue) {
    EXPECT_EQ(ParseContentLength("9223372036854775808"), LLONG_MAX);
    // Letters after the digits end the number without undoing the saturation.
    EXPECT_EQ(ParseContentLength("99999999999999999999999999999999abc"), LLONG_MAX);
    EXPECT_EQ(ParseContentLength("-9223372036854775809"), LLONG_MIN);
    EXPECT_EQ(ParseContentLength("-99999999999999999999999999999999"), LLONG_MIN);
}

}  // namespace
