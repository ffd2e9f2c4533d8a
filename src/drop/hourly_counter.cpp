#include "drop/hourly_counter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drop/delivery_times.h"
#include "posix/descriptor.h"

namespace {

const int64_t kHour = 3600;

// The fault of a state folder that others than its owner may write, or "".
// A folder that is not there is left to the lock to report.
std::string SharedFolderFault(const std::string& dir) {
    struct stat status {};
    if (stat(dir.c_str(), &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(status.st_mode & 07777));
    return "'" + dir + "' may be written by others than its owner (mode " + mode +
           "): only the drop's user may write it";
}

// The lock on the state folder's counter, taken only in a folder no one else
// may write; Fault() says why it is not held.
class LockedState {
public:
    LockedState(const std::string& dir, const std::string& lockPath) : fault_(SharedFolderFault(dir)) {
        if (!fault_.empty()) return;
        lock_ = Descriptor(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock_.IsOpen() || flock(lock_.get(), LOCK_EX) != 0)
            fault_ = "cannot lock '" + lockPath + "': " + std::strerror(errno);
    }
    const std::string& Fault() const { return fault_; }

private:
    std::string fault_;
    Descriptor lock_;
};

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

// Writes `times`; returns `outcome`, or the fault.
HourlyCounter::Outcome Written(const std::string& path, const std::vector<int64_t>& times,
                               HourlyCounter::Outcome outcome, std::string& reason) {
    const int error = WriteDeliveryTimes(path, times, reason);
    if (error == ENOSPC || error == EDQUOT) return HourlyCounter::Outcome::kNoRoom;
    return error == 0 ? outcome : HourlyCounter::Outcome::kFailed;
}

}  // namespace

HourlyCounter::HourlyCounter(std::string stateDir, long perHour)
    : stateDir_(std::move(stateDir)), perHour_(perHour) {}

HourlyCounter::Outcome HourlyCounter::Reserve(int64_t now, long& retryAfter, std::string& reason) {
    const std::string path = stateDir_ + "/deliveries";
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
    retryAfter = static_cast<long>(std::max<int64_t>(1, times[times.size() - perHour_] + kHour - now));
    // A time taken as now is written back so: read again later, it would
    // hold the hour for ever.
    return capped ? Written(path, times, Outcome::kFull, reason) : Outcome::kFull;
}

bool HourlyCounter::Release(int64_t at, std::string& reason) {
    const std::string path = stateDir_ + "/deliveries";
    const LockedState lock(stateDir_, path + ".lock");
    reason = lock.Fault();
    if (!reason.empty()) return false;
    std::vector<int64_t> times;
    if (ReadDeliveryTimes(path, times, reason) != 0) return false;
    const auto mine = std::find(times.begin(), times.end(), at);
    if (mine != times.end()) times.erase(mine);
    return WriteDeliveryTimes(path, times, reason) == 0;
}
