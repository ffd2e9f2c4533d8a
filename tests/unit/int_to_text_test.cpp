/*
 * Checks IntToText in several bases, with lower-case letters as digits above 9, and at both ends
 * of 32 bits.
 */
#include "crypt/int_to_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Conversion {
    int64_t value;
    int base;
    const char* text;
};

TEST(IntToText, WritesDigitsWithoutPaddingOrPlusSign) {
    // INT64_MIN has no positive counterpart in int64_t, so a conversion that simply negated the
    // value first would overflow on it.
    const Conversion cases[] = {
        {0, 10, "0"},
        {42, 10, "42"},
        {-42, 10, "-42"},
        {255, 16, "ff"},
        {35, 36, "z"},
        {5, 2, "101"},
        {1765807200, 10, "1765807200"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        // Calendar seconds after January 2038 no longer fit 32 bits.
        {2147483648LL, 10, "2147483648"},
        {4102444800LL, 10, "4102444800"},
        {INT64_MIN, 10, "-9223372036854775808"},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(IntToText(c.value, c.base), c.text) << c.value << " base " << c.base;
}

}  // namespace
