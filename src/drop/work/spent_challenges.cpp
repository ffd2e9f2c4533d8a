/*
 * Keeps the list of used nonces in a state file and lets each live one be spent once. Spend takes
 * the lock, reads the entries that have not expired, looks for the nonce, and rewrites the whole
 * file with the new entry added. Expired and malformed lines vanish at that rewrite, as only the
 * parsed live entries are written back.
 */
#include "drop/work/spent_challenges.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include "drop/state/state_file.h"
#include "drop/state/state_folder.h"

namespace {

struct Spent {
    int64_t expires;
    std::string nonce;
};

// A line: up to 12 digits, a space and the nonce, and its line feed.
const size_t kLongestLine = 12 + 1 + kNonceHexDigits + 1;

bool ParseLine(std::string_view line, int64_t now, Spent& spent) {
    const size_t space = line.find(' ');
    // An empty number or one over 12 characters is refused, and the nonce must have its exact
    // length; the missing space is tested first, so the subtraction cannot wrap.
    if (space == std::string_view::npos || space == 0 || space > 12 ||
        line.size() - space - 1 != kNonceHexDigits)
        return false;
    const char* end = line.data() + space;
    const auto parsed = std::from_chars(line.data(), end, spent.expires);
    spent.nonce.assign(line.substr(space + 1));
    // The number must fill everything before the space, so "12x4 ..." is dropped although
    // from_chars reads 12 from it. An entry that expires at `now` still counts as live.
    return parsed.ec == std::errc() && parsed.ptr == end && spent.expires >= now &&
           std::all_of(spent.nonce.begin(), spent.nonce.end(), [](char c) { return std::isxdigit(c); });
}

// The live entries, at most kMostSpent lines read; 0 or the error number.
int ReadSpent(const std::string& path, int64_t now, std::vector<Spent>& live, std::string& reason) {
    std::string text;
    // The cap is the size of kMostSpent lines of the greatest length, so a full list still fits.
    const int error = ReadStateFile(path, static_cast<size_t>(kMostSpent) * kLongestLine, text, reason);
    if (error != 0) return error;
    ForEachStateLine(text, kMostSpent, [&](std::string_view line) {
        Spent spent;
        if (ParseLine(line, now, spent)) live.push_back(std::move(spent));
    });
    return 0;
}

int WriteSpent(const std::string& path, const std::vector<Spent>& live, std::string& reason) {
    std::string text;
    for (const Spent& spent : live) text += std::to_string(spent.expires) + ' ' + spent.nonce + '\n';
    return ReplaceStateFile(path, text, reason);
}

}  // namespace

SpentChallenges::SpentChallenges(std::string stateDir)
    : stateDir_(std::move(stateDir)), path_(stateDir_ + "/spent-challenges") {}

SpentChallenges::Outcome SpentChallenges::Spend(int64_t now, const WorkChallenge& challenge, long& retryAfter,
                                                std::string& reason) {
    // Held until Spend returns, over the read, the search and the write; otherwise two posts with
    // the same challenge could both find it unspent.
    const LockedState lock(stateDir_, path_ + ".lock");
    reason = lock.Fault();
    if (!reason.empty()) return Outcome::kFailed;
    std::vector<Spent> live;
    if (ReadSpent(path_, now, live, reason) != 0) return Outcome::kFailed;
    // Searched before the list is tested for being full, so a reused challenge is reported as such
    // even then.
    if (std::any_of(live.begin(), live.end(), [&](const Spent& s) { return s.nonce == challenge.nonce; }))
        return Outcome::kUsedBefore;
    if (live.size() >= static_cast<size_t>(kMostSpent)) {
        const auto first = std::min_element(
            live.begin(), live.end(), [](const Spent& a, const Spent& b) { return a.expires < b.expires; });
        // One second is added because an entry stays live through its expiry: with expiry 1000 and
        // now 990 the wait is 11, and at 1001 it is gone.
        retryAfter = static_cast<long>(std::max<int64_t>(1, first->expires - now + 1));
        return Outcome::kFull;
    }
    live.push_back({challenge.expires, challenge.nonce});
    const int error = WriteSpent(path_, live, reason);
    // A full disk or quota is told apart from other faults, so that the caller can answer it
    // differently.
    if (error == ENOSPC || error == EDQUOT) return Outcome::kNoRoom;
    return error == 0 ? Outcome::kSpent : Outcome::kFailed;
}
