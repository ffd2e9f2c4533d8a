// Proof of work against floods: the challenge a drop hands out and the
// solution a writer's browser (deploy/www/work-solver.js) or the project's
// own solver finds for it. Both sides compute it alike:
//
//   challenge  WORK.EXPIRES.NONCE.MAC
//     WORK     the expected number of hashes to find a solution, 1 to
//              kMostWork, in decimal without leading zeros
//     EXPIRES  the second (since 1970) after which the drop refuses it
//     NONCE    32 lowercase hex digits, 16 random bytes
//     MAC      64 lowercase hex digits, the drop's HMAC-SHA-256 of
//              "WORK.EXPIRES.NONCE" (drop/work/challenge_check.h)
//   solution   a decimal number N of 1 to 15 digits such that the first 6
//              bytes of SHA-256("CHALLENGE:N"), read big-endian, are below
//              floor(2^48 / WORK)
//
// SHA-256 because every browser and the drop's library compute it, checking
// costs one hash, and the work is plain to measure (bench/flood).
#pragma once

#include <cstdint>
#include <string>

const uint64_t kMostWork = uint64_t(1) << 40;
const size_t kNonceHexDigits = 32;
const size_t kMacHexDigits = 64;
const size_t kLongestSolution = 15;

struct WorkChallenge {
    uint64_t work = 0;
    int64_t expires = 0;
    std::string nonce;  // hex
    std::string mac;    // hex
};

// "WORK.EXPIRES.NONCE": what the MAC covers.
std::string ChallengeBody(uint64_t work, int64_t expires, const std::string& nonce);

// Reads a challenge's text strictly; false for anything not in its form.
bool ParseChallenge(const std::string& text, WorkChallenge& challenge);

// True when `solution` is in its form and solves the challenge `text` for
// `work` hashes.
bool SolvesChallenge(const std::string& text, uint64_t work, const std::string& solution);

// The first solution from `start` on, counting by `stride` (for threads that
// share a challenge); `tried` counts the hashes.
uint64_t SolveChallenge(const std::string& text, uint64_t work, uint64_t start, uint64_t stride,
                        uint64_t& tried);
