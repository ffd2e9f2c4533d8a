#include "drop/state/hourly_counter.h"

#include <algorithm>
#include <vector>

#include "drop/state/delivery_times.h"
#include "drop/state/state_folder.h"

namespace {

const int64_t kHour = 3600;

// Keeps the deliveries inside the hour before `now`, oldest first, a later
// time taken as `now`; returns true when there was one.
bool KeepLastHour(std::vector<int64_t>& times, int64_t now) {
    bool capped = false;
    std::vector<int64_t> kept;
    for (const int64_t at : times) {
        if (at > now) capped = true;
        if (at > now - kHour) kept.push_back(std::min(at, now));
    }
    std::sort(kept.begin(), kept.end());
    times.swap(kept);
    return capped;
}

// Seconds until the hour of `times` (sorted, at least `perHour` of them)
// takes one more.
long RetryAfter(const std::vector<int64_t>& times, long perHour, int64_t now) {
    if (perHour == 0) return kHour;
    return static_cast<long>(std::max<int64_t>(1, times[times.size() - perHour] + kHour - now));
}

// Writes `times`; returns `outcome`, or the fault.
HourlyCounter::Outcome Written(const std::string& path, const std::vector<int64_t>& times,
                               HourlyCounter::Outcome outcome, std::string& reason) {
    const int error = WriteDeliveryTimes(path, times, reason);
    if (error == ENOSPC || error == EDQUOT) return HourlyCounter::Outcome::kNoRoom;
    return error == 0 ? outcome : HourlyCounter::Outcome::kFailed;
}

}  // namespace

HourlyCounter::HourlyCounter(std::string stateDir, long perHour, std::string fileName)
    : stateDir_(std::move(stateDir)), perHour_(perHour), path_(stateDir_ + "/" + fileName) {}

bool HourlyCounter::Count(int64_t now, long& count, long& retryAfter, std::string& reason) {
    const LockedState lock(stateDir_, path_ + ".lock");
    reason = lock.Fault();
    if (!reason.empty()) return false;
    std::vector<int64_t> times;
    if (ReadDeliveryTimes(path_, times, reason) != 0) return false;
    KeepLastHour(times, now);
    count = static_cast<long>(times.size());
    if (count >= perHour_) retryAfter = RetryAfter(times, perHour_, now);
    return true;
}

HourlyCounter::Outcome HourlyCounter::Reserve(int64_t now, long& retryAfter, std::string& reason) {
    const std::string& path = path_;
    const LockedState lock(stateDir_, path + ".lock");
    reason = lock.Fault();
    if (!reason.empty()) return Outcome::kFailed;
    std::vector<int64_t> times;
    if (ReadDeliveryTimes(path, times, reason) != 0) return Outcome::kFailed;
    const bool capped = KeepLastHour(times, now);
    if (times.size() < static_cast<size_t>(perHour_)) {
        times.push_back(now);
        return Written(path, times, Outcome::kReserved, reason);
    }
    retryAfter = RetryAfter(times, perHour_, now);
    // A time taken as now is written back so: read again later, it would
    // hold the hour for ever.
    return capped ? Written(path, times, Outcome::kFull, reason) : Outcome::kFull;
}

bool HourlyCounter::Release(int64_t at, std::string& reason) {
    const std::string& path = path_;
    const LockedState lock(stateDir_, path + ".lock");
    reason = lock.Fault();
    if (!reason.empty()) return false;
    std::vector<int64_t> times;
    if (ReadDeliveryTimes(path, times, reason) != 0) return false;
    const auto mine = std::find(times.begin(), times.end(), at);
    if (mine != times.end()) times.erase(mine);
    return WriteDeliveryTimes(path, times, reason) == 0;
}
