// How much work a challenge asks for, from the deliveries of the last hour
// with scripts: `base` hashes (about a second of a writer's browser on one
// core) until `risesAfter` percent of the share is delivered, then twice as
// much for every further `doublesEvery` percent. A flood that keeps the hour
// busy pays more for every message, writers pay the same price, and the
// share stays the ceiling.
#pragma once

#include <cstdint>

struct WorkCurve {
    uint64_t base = 700000;
    long risesAfter = 20;   // percent of the share
    long doublesEvery = 5;  // percent of the share
};

// The work for the next challenge, at most kMostWork; `share` is the
// messages with scripts that an hour takes (kMostWork when it takes none).
uint64_t WorkFor(const WorkCurve& curve, long share, long deliveries);

// How long a challenge of `work` lives, in seconds: ten minutes, and four
// times its expected work at the base's pace on top, at most an hour.
int64_t ChallengeLifetime(const WorkCurve& curve, uint64_t work);

// The least work a challenge may carry when `required` is asked now: half
// of it, so that one delivery while a writer works does not void the work,
// while challenges gathered in a quiet hour do not serve a flood.
uint64_t LeastWorkAccepted(uint64_t required);
