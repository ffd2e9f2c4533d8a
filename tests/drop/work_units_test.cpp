// Proof of work's parts with logic of their own: the challenge's form, the
// solution's check and the solver, the curve of the level, a challenge's
// life and the shares of the hour from the settings.
#include <gtest/gtest.h>

#include <string>

#include "drop/settings/drop_settings.h"
#include "drop/work/challenge_check.h"
#include "drop/work/work_level.h"
#include "work/work_challenge.h"

namespace {

const std::string kNonce = "0123456789abcdef0123456789abcdef";
const std::string kMac(64, 'a');

TEST(WorkChallenge, ReadsOnlyItsOwnForm) {
    const struct {
        std::string text;
        bool read;
    } cases[] = {
        {"1000.1797545412." + kNonce + "." + kMac, true},
        {"1099511627776.1." + kNonce + "." + kMac, true},
        {"1099511627777.1." + kNonce + "." + kMac, false},
        {"0.1." + kNonce + "." + kMac, false},
        {"01000.1." + kNonce + "." + kMac, false},
        {"1000.1." + kNonce + "." + kMac + ".", false},
        {"1000.1." + kNonce + "." + kMac.substr(1), false},
        {"1000.1." + kNonce.substr(1) + "." + kMac, false},
        {"1000.1." + std::string(32, 'A') + "." + kMac, false},
        {"1000.-1." + kNonce + "." + kMac, false},
        {"1000.1234567890123." + kNonce + "." + kMac, false},
        {"1000..." + kMac, false},
        {"", false},
    };
    for (const auto& c : cases) {
        WorkChallenge challenge;
        EXPECT_EQ(ParseChallenge(c.text, challenge), c.read) << c.text;
    }
}

TEST(WorkChallenge, TheSolverFindsWhatTheCheckTakes) {
    const std::string text = "4096.1797545412." + kNonce + "." + kMac;
    uint64_t tried = 0;
    const uint64_t solution = SolveChallenge(text, 4096, 0, 1, tried);
    EXPECT_EQ(tried, solution + 1);
    EXPECT_TRUE(SolvesChallenge(text, 4096, std::to_string(solution)));
    // Every number before it fails, and a solution is read strictly.
    for (uint64_t n = 0; n < solution; ++n) EXPECT_FALSE(SolvesChallenge(text, 4096, std::to_string(n)));
    const std::string forms[] = {"0" + std::to_string(solution), std::to_string(solution) + " ", "+1", "",
                                 "1000000000000000"};
    for (const std::string& form : forms) EXPECT_FALSE(SolvesChallenge(text, 1, form)) << form;
    EXPECT_TRUE(SolvesChallenge(text, 1, "999999999999999"));
}

TEST(WorkChallenge, TheDropChecksItsOwnChallenges) {
    const std::string secret(32, 's');
    const std::string text = MintChallenge(secret, 64, 2000);
    uint64_t tried = 0;
    const std::string solution = std::to_string(SolveChallenge(text, 64, 0, 1, tried));
    WorkChallenge read;
    EXPECT_EQ(CheckChallenge(secret, text, solution, 2000, 128, read), ChallengeVerdict::kGood);
    EXPECT_EQ(read.work, 64u);
    EXPECT_EQ(read.expires, 2000);
    EXPECT_EQ(CheckChallenge(std::string(32, 't'), text, solution, 2000, 128, read),
              ChallengeVerdict::kForged);
    EXPECT_EQ(CheckChallenge(secret, text, solution, 2001, 128, read), ChallengeVerdict::kExpired);
    EXPECT_EQ(CheckChallenge(secret, text, solution, 2000, 130, read), ChallengeVerdict::kOtherWork);
    EXPECT_NE(MintChallenge(secret, 64, 2000), text);
}

TEST(WorkLevel, RisesAfterItsShareAndDoubles) {
    const WorkCurve curve;  // 700,000 after 20 %, doubling every 5 %
    const struct {
        long share;
        long deliveries;
        uint64_t work;
    } cases[] = {
        {100, 0, 700000},   {100, 20, 700000},       {100, 25, 1400000},
        {100, 30, 2800000}, {100, 60, 179200000},    {54, 0, 700000},
        {0, 0, kMostWork},  {100, 100, 45875200000}, {100, 300, kMostWork},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkFor(curve, c.share, c.deliveries), c.work) << c.share << " " << c.deliveries;
}

TEST(WorkLevel, AChallengeLivesTenMinutesAndItsWorkAtMostAnHour) {
    const WorkCurve curve;
    EXPECT_EQ(ChallengeLifetime(curve, 700000), 604);
    EXPECT_EQ(ChallengeLifetime(curve, 70000000), 1000);
    EXPECT_EQ(ChallengeLifetime(curve, kMostWork), 3600);
    EXPECT_EQ(LeastWorkAccepted(1000), 500u);
    EXPECT_EQ(LeastWorkAccepted(1), 1u);
}

TEST(WorkSettings, ATenthOfTheHourWithoutScriptsByDefault) {
    const struct {
        const char* lines;
        long noScript;
        long withScripts;
    } cases[] = {
        {"", 6, 54},
        {"per-hour = 1\n", 0, 1},
        {"per-hour = 2\n", 1, 1},
        {"per-hour = 1000\n", 100, 900},
        {"per-hour = 10\nper-hour-no-script = 10\n", 10, 0},
        {"per-hour-no-script = 0\n", 0, 60},
    };
    for (const auto& c : cases) {
        DropSettings settings;
        std::string reason;
        ASSERT_TRUE(ParseDropSettings(std::string("key = /k\ndeliver = maildir /m\nstate = /s\n") + c.lines,
                                      settings, reason))
            << reason;
        EXPECT_EQ(settings.perHourNoScript, c.noScript) << c.lines;
        EXPECT_EQ(ScriptShare(settings), c.withScripts) << c.lines;
        EXPECT_TRUE(settings.work);
        EXPECT_EQ(settings.curve.base, 700000u);
    }
}

}  // namespace
