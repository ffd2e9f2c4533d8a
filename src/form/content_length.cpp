/*
 * Parses a decimal length by hand so that overflow saturates; " +12abc" gives 12 and "abc" gives
 * 0. The text must not be null.
 */
#include "form/content_length.h"

#include <cctype>
#include <climits>

long long ParseContentLength(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        const int digit = *text - '0';
        // Tests before multiplying, so nothing overflows: at 922337203685477580 a further 7 just
        // reaches LLONG_MAX, while an 8 saturates.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}
