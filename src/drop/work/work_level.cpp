/*
 * Computes the price of a challenge, its lifetime and the least work still accepted, from the
 * curve and the hour's deliveries alone, with no state kept.
 */
#include "drop/work/work_level.h"

#include <algorithm>
#include <cmath>

#include "work/work_challenge.h"

uint64_t WorkFor(const WorkCurve& curve, long share, long deliveries) {
    if (share <= 0) return kMostWork;
    const double from = share * curve.risesAfter / 100.0;
    // The floor keeps the division below from dividing by zero when doublesEvery is 0.
    const double step = std::max(share * curve.doublesEvery / 100.0, 1e-3);
    const double doublings = std::max(0.0, deliveries - from) / step;
    // With the default curve and a share of 100, 30 deliveries are 10 past the rise at 20, so two
    // doublings make 2,800,000 before the cap.
    const double work = static_cast<double>(curve.base) * std::exp2(std::min(doublings, 64.0));
    // Compared as doubles first, since llround has no defined result for a value beyond long long.
    return work >= static_cast<double>(kMostWork) ? kMostWork : std::max<uint64_t>(1, std::llround(work));
}

int64_t ChallengeLifetime(const WorkCurve& curve, uint64_t work) {
    // Whole multiples of the base count: 2,800,000 over 700,000 is 4, which adds 16 seconds to the
    // 600. `base` must not be 0, and the inner cap keeps the product small.
    const int64_t paced = static_cast<int64_t>(std::min<uint64_t>(work / curve.base, 3600) * 4);
    return std::min<int64_t>(600 + paced, 3600);
}

uint64_t LeastWorkAccepted(uint64_t required) {
    // Halving rounds down, so 5 accepts 2; the floor of 1 matters for a requirement of 1, which
    // would give 0.
    return std::max<uint64_t>(1, required / 2);
}
