/*
 * Joins the hourly counter, the work level, the secret and the spent list into answers for the
 * drop's requests. ChallengeAnswer hands out a challenge at the current level; CheckWork later
 * verifies the one a post brings and fills `challenge`, which SpendChallenge then marks as used.
 * Checking alone spends nothing, so SpendChallenge must follow before a post is taken. Each step
 * returns an Answer, where status 200 means go on.
 */
#include "drop/work/work_gate.h"

#include "drop/answers/drop_texts.h"
#include "drop/answers/keeper_refusals.h"
#include "drop/state/hourly_counter.h"
#include "drop/work/challenge_check.h"
#include "drop/work/spent_challenges.h"
#include "drop/work/work_level.h"
#include "drop/work/work_secret.h"

namespace {

const Answer kPassed;

// The work asked now, or a refusal (status other than 200): a full hour
// hands out no challenge, for no work would be taken.
Answer RequiredWork(const DropSettings& settings, int64_t now, uint64_t& work) {
    // The counter and WorkFor are given the same share, so the price rises towards the very limit
    // at which the hour is full.
    HourlyCounter counter(settings.stateDir, ScriptShare(settings));
    long deliveries = 0, retryAfter = 0;
    std::string reason;
    if (!counter.Count(now, deliveries, retryAfter, reason)) return NotSetUp("state folder: " + reason);
    // Set before the test for a full hour, because CheckWork goes on after a 429 and needs the
    // level.
    work = WorkFor(settings.curve, ScriptShare(settings), deliveries);
    if (deliveries < ScriptShare(settings)) return kPassed;
    Answer full = Refusal(429, kHourFull);
    full.retryAfter = retryAfter;
    return full;
}

// Gives the pass for kGood too, so CheckWork can return its result directly.
Answer RefusedWork(ChallengeVerdict verdict) {
    switch (verdict) {
        case ChallengeVerdict::kForged:
            return Refusal(403, kWorkForged);
        case ChallengeVerdict::kExpired:
            return Refusal(403, kWorkExpired);
        case ChallengeVerdict::kOtherWork:
            return Refusal(403, kWorkOtherLevel);
        case ChallengeVerdict::kUnsolved:
            return Refusal(403, kWorkUnsolved);
        case ChallengeVerdict::kGood:
            break;
    }
    return kPassed;
}

}  // namespace

Answer ChallengeAnswer(const DropSettings& settings, int64_t now) {
    // With proof of work turned off, an empty challenge with work 0 is the answer, and the state
    // folder is not touched.
    if (!settings.work) return Challenge("", 0);
    uint64_t work = 0;
    const Answer required = RequiredWork(settings, now, work);
    if (required.status != 200) return required;
    std::string secret, reason;
    if (!LoadWorkSecret(settings.stateDir, secret, reason)) return NotSetUp("state folder: " + reason);
    // The lifetime grows with the work asked, so that a costlier challenge leaves more time to
    // solve it.
    return Challenge(MintChallenge(secret, work, now + ChallengeLifetime(settings.curve, work)), work);
}

Answer CheckWork(const DropSettings& settings, const Submission& submission, int64_t now,
                 WorkChallenge& challenge) {
    // Tested before the counter or the secret is read, so a post without work costs no file
    // access.
    if (submission.challenge.empty() || submission.solution.empty()) return Refusal(400, kWorkMissing);
    uint64_t work = 0;
    const Answer required = RequiredWork(settings, now, work);
    // A full hour is left to the counter, which says so.
    if (required.status != 200 && required.status != 429) return required;
    std::string secret, reason;
    if (!LoadWorkSecret(settings.stateDir, secret, reason)) return NotSetUp("state folder: " + reason);
    // `work` is the level of this moment, not the one at minting; CheckChallenge accepts down to
    // half of it.
    return RefusedWork(
        CheckChallenge(secret, submission.challenge, submission.solution, now, work, challenge));
}

// Of several posts that passed CheckWork with the same challenge, only one gets status 200 here,
// as Spend decides under its lock.
Answer SpendChallenge(const DropSettings& settings, const WorkChallenge& challenge, int64_t now) {
    SpentChallenges spent(settings.stateDir);
    long retryAfter = 0;
    std::string reason;
    switch (spent.Spend(now, challenge, retryAfter, reason)) {
        case SpentChallenges::Outcome::kSpent:
            return kPassed;
        case SpentChallenges::Outcome::kUsedBefore:
            return Refusal(409, kWorkUsedTwice);
        case SpentChallenges::Outcome::kFull: {
            Answer full = Refusal(429, kHourFull);
            // The wait is until the first spent entry expires, not until the counter frees a
            // place.
            full.retryAfter = retryAfter;
            return full;
        }
        case SpentChallenges::Outcome::kNoRoom:
            return NoRoom("state folder: " + reason);
        case SpentChallenges::Outcome::kFailed:
            // Leaves the switch for the keeper's refusal below, which carries the reason Spend
            // set.
            break;
    }
    return NotSetUp("state folder: " + reason);
}
