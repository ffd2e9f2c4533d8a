/*
 * Turns a message's date stamp into seconds, and seconds into UTC text, with integer arithmetic
 * alone, so no time zone setting enters. Both are meant for dates from 1970 on: the parser takes
 * digits only, no sign, and the calendar step behind the formatter relies on a day count that is
 * not negative.
 */
#include "open/written_date.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "format/message_format.h"

namespace {

const size_t kMostDigits = 19;
const int64_t kSecondsPerDay = 86400;

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 (not negative) to the proleptic Gregorian calendar,
// counted in 400-year eras that begin on 1 March.
CivilDate CivilFromDays(int64_t days) {
    // Counts from 1 March of year 0 instead, so that a leap day falls at the end of its year. Day
    // 0 becomes 719468: era 4, day 135080 of it, year 369, day 306 of that year, month index 10,
    // hence 1 January 1970.
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

bool ParseDateStamp(const uint8_t* stamp, size_t size, int64_t& seconds) {
    const size_t prefix = std::strlen(kDateStampPrefix);
    if (size < prefix + 2 || std::memcmp(stamp, kDateStampPrefix, prefix) != 0) return false;
    if (stamp[size - 1] != kDateStampEnd) return false;
    const size_t digits = size - prefix - 1;
    // Nineteen digits stay below 2^64, so the sum cannot wrap in the loop; the int64_t limit is
    // checked once after it.
    if (digits > kMostDigits) return false;
    uint64_t value = 0;
    for (size_t i = prefix; i < prefix + digits; ++i) {
        if (stamp[i] < '0' || stamp[i] > '9') return false;
        value = value * 10 + (stamp[i] - '0');
    }
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    seconds = static_cast<int64_t>(value);
    return true;
}

std::string FormatUtc(int64_t seconds) {
    const CivilDate date = CivilFromDays(seconds / kSecondsPerDay);
    const int64_t ofDay = seconds % kSecondsPerDay;
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(date.year),
                  date.month, date.day, static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                  static_cast<int>(ofDay % 60));
    return text;
}
