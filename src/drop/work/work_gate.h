// Proof of work in a request to the drop: the challenge handed out, at the
// level the last hour's deliveries with scripts ask for (drop/work/work_level.h),
// and the checks of a post that carries one. Refusals (drop/answers/drop_texts.h):
//   400 kWorkMissing     "challenge" or "work" is missing or empty
//   403 kWorkForged      the challenge is not one this drop made
//   403 kWorkExpired     it expired
//   403 kWorkOtherLevel  it was made for less work than is accepted now
//   403 kWorkUnsolved    the solution does not solve it
//   409 kWorkUsedTwice   it was used before (drop/work/spent_challenges.h)
#pragma once

#include <cstdint>

#include "drop/answers/answer.h"
#include "drop/message/submission.h"
#include "drop/settings/drop_settings.h"
#include "work/work_challenge.h"

// The answer to a form that asks for a challenge; when the hour with
// scripts is full, the refusal 429 with Retry-After, as a post gets it.
Answer ChallengeAnswer(const DropSettings& settings, int64_t now);

// Checks the work a post with scripts carries: status 200 with `challenge`
// read from it, or the refusal.
Answer CheckWork(const DropSettings& settings, const Submission& submission, int64_t now,
                 WorkChallenge& challenge);

// Spends the checked `challenge` once its post holds a place in the hour:
// status 200, or the refusal.
Answer SpendChallenge(const DropSettings& settings, const WorkChallenge& challenge, int64_t now);
