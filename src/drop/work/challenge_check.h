// The drop's side of proof of work (work/work_challenge.h): challenges made
// from the drop's secret (drop/work/work_secret.h), so that the drop keeps no
// record of what it handed out, and the checks of a posted solution. The
// MAC, HMAC-SHA-256 under the secret, covers the work and the expiry, so
// neither can be changed; it is compared in constant time.
#pragma once

#include <cstdint>
#include <string>

#include "work/work_challenge.h"

// A fresh challenge for `work` hashes that expires at `expires`.
std::string MintChallenge(const std::string& secret, uint64_t work, int64_t expires);

enum class ChallengeVerdict {
    kGood,
    kForged,     // not in the challenge's form, or not made with this secret
    kExpired,    // its expiry is before `now`
    kOtherWork,  // made for less work than drop/work/work_level.h now accepts
    kUnsolved,   // the solution does not solve it
};

// Checks `text` and its `solution` at `now`, when `required` hashes are
// asked; `challenge` holds what was read of it.
ChallengeVerdict CheckChallenge(const std::string& secret, const std::string& text,
                                const std::string& solution, int64_t now, uint64_t required,
                                WorkChallenge& challenge);
