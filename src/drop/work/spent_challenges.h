// Challenges that were used, kept under the state folder so that each is
// accepted once: the file "spent-challenges" holds one line a challenge,
// "EXPIRES NONCE", until it expires, and "spent-challenges.lock" is held
// (flock) by whoever reads or rewrites it. A challenge is spent once its
// post holds a place in the hour, so the file holds at most the deliveries
// of an hour (a challenge lives an hour at most); reading stops after
// kMostSpent lines, and a file that holds that many live ones takes no more
// until one expires. Written whole through "<file>.new", mode 0600, never
// following a symbolic link; unreadable lines are dropped.
#pragma once

#include <cstdint>
#include <string>

#include "work/work_challenge.h"

const long kMostSpent = 200000;

class SpentChallenges {
public:
    explicit SpentChallenges(std::string stateDir);

    enum class Outcome { kSpent, kUsedBefore, kFull, kNoRoom, kFailed };

    // Marks `challenge` spent at `now`; kFull sets `retryAfter` (seconds
    // until the first one expires), kNoRoom and kFailed set `reason`.
    Outcome Spend(int64_t now, const WorkChallenge& challenge, long& retryAfter, std::string& reason);

private:
    std::string stateDir_;
    std::string path_;
};
