// The per-hour limit, kept under the state folder: the file "deliveries"
// holds the time (seconds since 1970) of each delivery of the last hour, one
// decimal number a line, and "deliveries.lock" is held (flock) by whoever
// reads or rewrites it. A request reserves its place before it delivers and
// gives it back when delivery fails, so concurrent requests never deliver
// more than the limit in any hour, and a failed delivery does not count.
#pragma once

#include <cstdint>
#include <string>

class HourlyCounter {
public:
    HourlyCounter(std::string stateDir, long perHour);

    enum class Outcome { kReserved, kFull, kFailed };

    // kFull sets `retryAfter` (seconds until the oldest delivery of the hour
    // leaves it); kFailed sets `reason`.
    Outcome Reserve(int64_t now, long& retryAfter, std::string& reason);
    // Gives back a place reserved at `at`.
    bool Release(int64_t at, std::string& reason);

private:
    std::string stateDir_;
    long perHour_;
};
