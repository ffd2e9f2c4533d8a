/*
 * Builds and reads the challenge text, and finds or checks a counter whose hash falls below a
 * target. SolveChallenge and SolvesChallenge share Target and MeetsTarget, so both sides judge a
 * counter by the same arithmetic. They hash the text as given and take work separately, without
 * parsing it; ParseChallenge compares neither the MAC nor the expiry time.
 */
#include "work/work_challenge.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

bool AllOf(const std::string& text, const char* allowed) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [allowed](char c) { return std::strchr(allowed, c); });
}

// A decimal number without leading zeros, of at most `digits` digits.
bool ReadNumber(const std::string& text, size_t digits, uint64_t& value) {
    if (text.size() > digits || !AllOf(text, "0123456789") || (text.size() > 1 && text[0] == '0'))
        return false;
    // The callers here allow at most 15 digits, so the value fits in 64 bits.
    return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// A work of 65536 gives 2^32, which about one in 65536 of the 48-bit heads is below; a work of 1
// gives 2^48, which they all are. Zero would divide by zero.
uint64_t Target(uint64_t work) {
    return (uint64_t(1) << 48) / work;
}

bool MeetsTarget(CryptoPP::SHA256& hash, const std::string& prefix, uint64_t counter, uint64_t target) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, counter);
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    hash.Update(reinterpret_cast<const CryptoPP::byte*>(prefix.data()), prefix.size());
    hash.Update(reinterpret_cast<const CryptoPP::byte*>(digits), static_cast<size_t>(written.ptr - digits));
    // Final also restarts the hash, so the next call can use the same object.
    hash.Final(digest);
    uint64_t head = 0;
    for (int i = 0; i < 6; ++i) head = (head << 8) | digest[i];
    return head < target;
}

}  // namespace

std::string ChallengeBody(uint64_t work, int64_t expires, const std::string& nonce) {
    return std::to_string(work) + "." + std::to_string(expires) + "." + nonce;
}

bool ParseChallenge(const std::string& text, WorkChallenge& challenge) {
    std::string parts[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        // The last part runs to the end of the text, so a fourth dot falls into it and fails the
        // hex test.
        const size_t dot = i < 3 ? text.find('.', from) : text.size();
        if (dot == std::string::npos) return false;
        parts[i] = text.substr(from, dot - from);
        from = dot + 1;
    }
    uint64_t expires = 0;
    // work is stored before the other parts are checked, so it may have changed when the result is
    // false.
    if (!ReadNumber(parts[0], 13, challenge.work) || challenge.work == 0 || challenge.work > kMostWork ||
        !ReadNumber(parts[1], 12, expires) || parts[2].size() != kNonceHexDigits ||
        !AllOf(parts[2], "0123456789abcdef") || parts[3].size() != kMacHexDigits ||
        !AllOf(parts[3], "0123456789abcdef"))
        return false;
    challenge.expires = static_cast<int64_t>(expires);
    challenge.nonce = parts[2];
    challenge.mac = parts[3];
    return true;
}

bool SolvesChallenge(const std::string& text, uint64_t work, const std::string& solution) {
    uint64_t counter = 0;
    if (work == 0 || !ReadNumber(solution, kLongestSolution, counter)) return false;
    CryptoPP::SHA256 hash;
    return MeetsTarget(hash, text + ":", counter, Target(work));
}

uint64_t SolveChallenge(const std::string& text, uint64_t work, uint64_t start, uint64_t stride,
                        uint64_t& tried) {
    CryptoPP::SHA256 hash;
    const std::string prefix = text + ":";
    const uint64_t target = Target(work);
    uint64_t counter = start;
    // Start 1 with stride 4 tries 1, 5, 9; threads starting at 0 to 3 thus share the counters
    // without overlap. tried begins at 1 to count the hash that succeeds.
    for (tried = 1; !MeetsTarget(hash, prefix, counter, target); ++tried) counter += stride;
    return counter;
}
