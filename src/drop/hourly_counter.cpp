#include "drop/hourly_counter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>

#include "drop/drop_settings.h"

namespace {

const int64_t kHour = 3600;
// Longest line of the file: a 64-bit number and its line feed.
const size_t kLongestLine = 21;

class LockedState {
public:
    explicit LockedState(const std::string& lockPath)
        : fd_(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~LockedState() {
        if (fd_ >= 0) close(fd_);
    }
    LockedState(const LockedState&) = delete;
    LockedState& operator=(const LockedState&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string Failure(const std::string& what, const std::string& path) {
    return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

// The deliveries still inside the hour before `now`, oldest first. Lines
// that are not numbers are dropped: the file is rewritten whole each time.
bool ReadTimes(const std::string& path, int64_t now, std::deque<int64_t>& times, std::string& reason) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        if (errno == ENOENT) return true;
        reason = Failure("read", path);
        return false;
    }
    std::string line;
    size_t lines = 0;
    while (std::getline(file, line) && ++lines <= static_cast<size_t>(kLargestPerHour) + 1) {
        if (line.empty() || line.size() >= kLongestLine ||
            !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int64_t at = std::stoll(line);
        if (at > now - kHour) times.push_back(at);
    }
    std::sort(times.begin(), times.end());
    return true;
}

bool WriteTimes(const std::string& path, const std::deque<int64_t>& times, std::string& reason) {
    const std::string fresh = path + ".new";
    {
        std::ofstream file(fresh, std::ios::out | std::ios::binary | std::ios::trunc);
        for (const int64_t at : times) file << at << '\n';
        file.close();
        if (!file) {
            reason = Failure("write", fresh);
            unlink(fresh.c_str());
            return false;
        }
    }
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        reason = Failure("replace", path);
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace

HourlyCounter::HourlyCounter(std::string stateDir, long perHour)
    : stateDir_(std::move(stateDir)), perHour_(perHour) {}

HourlyCounter::Outcome HourlyCounter::Reserve(int64_t now, long& retryAfter, std::string& reason) {
    const std::string path = stateDir_ + "/deliveries";
    const LockedState lock(path + ".lock");
    if (!lock.Held()) {
        reason = Failure("lock", path + ".lock");
        return Outcome::kFailed;
    }
    std::deque<int64_t> times;
    if (!ReadTimes(path, now, times, reason)) return Outcome::kFailed;
    if (times.size() >= static_cast<size_t>(perHour_)) {
        retryAfter = static_cast<long>(std::max<int64_t>(1, times[times.size() - perHour_] + kHour - now));
        return Outcome::kFull;
    }
    times.push_back(now);
    return WriteTimes(path, times, reason) ? Outcome::kReserved : Outcome::kFailed;
}

bool HourlyCounter::Release(int64_t at, std::string& reason) {
    const std::string path = stateDir_ + "/deliveries";
    const LockedState lock(path + ".lock");
    if (!lock.Held()) {
        reason = Failure("lock", path + ".lock");
        return false;
    }
    std::deque<int64_t> times;
    if (!ReadTimes(path, at, times, reason)) return false;
    const auto mine = std::find(times.begin(), times.end(), at);
    if (mine != times.end()) times.erase(mine);
    return WriteTimes(path, times, reason);
}
