// A per-hour limit, kept under the state folder: a file of delivery times
// (drop/state/delivery_times.h; "deliveries", and "deliveries-no-script" for the
// share of posts without scripts) holds the time of each delivery of the last hour,
// and "<file>.lock" is held (flock) by whoever reads or rewrites it. A
// request reserves its place before it delivers and gives it back when
// delivery fails, so concurrent requests never deliver more than the limit
// in any hour, and a failed delivery does not count. A drop killed between
// the two keeps its place whether or not it delivered: the count exceeds
// what was delivered by at most the deliveries running when drops were
// killed, each for an hour at most. It falls below only for a delivery
// that was reported failed yet went through (a sendmail killed at its bound
// after it had taken the mail).
//
// A time after the present (written while the clock ran ahead) counts as the
// present and is written back so: the delivery stays counted, for an hour at
// most. A state folder that its group or others may write is refused, for
// they could plant times or links in it. Neither file's name is followed as
// a symbolic link.
#pragma once

#include <cstdint>
#include <string>

class HourlyCounter {
public:
    // `perHour` may be 0: a share that takes nothing.
    HourlyCounter(std::string stateDir, long perHour, std::string fileName = "deliveries");

    enum class Outcome { kReserved, kFull, kNoRoom, kFailed };

    // kFull sets `retryAfter` (seconds until the oldest delivery of the hour
    // leaves it, at most an hour); kNoRoom (the disk or the quota is full)
    // and kFailed set `reason`.
    Outcome Reserve(int64_t now, long& retryAfter, std::string& reason);
    // The deliveries of the hour before `now`, and when the hour is full
    // `retryAfter` as Reserve sets it; false with `reason` when the file
    // cannot be read.
    bool Count(int64_t now, long& count, long& retryAfter, std::string& reason);
    // Gives back a place reserved at `at`.
    bool Release(int64_t at, std::string& reason);

private:
    std::string stateDir_;
    long perHour_;
    std::string path_;
};
