/*
 * Makes and verifies challenges without storing them. MintChallenge joins work, expiry and a
 * random nonce into a body and appends "." and the body's MAC; CheckChallenge parses such a text,
 * rebuilds the body from the parsed fields and compares MACs. Only after that match are the
 * expiry, the work and the solution judged, in that order.
 */
#include "drop/work/challenge_check.h"

#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include "drop/work/work_level.h"

namespace {

std::string Hex(const CryptoPP::byte* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        // High half first, so the byte 0xa7 becomes "a7"; the digits are lower case, and the MAC
        // comparison is byte for byte.
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

std::string Mac(const std::string& secret, const std::string& body) {
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(reinterpret_cast<const CryptoPP::byte*>(secret.data()),
                                          secret.size());
    CryptoPP::byte digest[CryptoPP::SHA256::DIGESTSIZE];
    hmac.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(body.data()), body.size());
    return Hex(digest, sizeof digest);
}

}  // namespace

std::string MintChallenge(const std::string& secret, uint64_t work, int64_t expires) {
    // Each byte becomes two hex digits, so half of kNonceHexDigits bytes fill the nonce exactly.
    CryptoPP::byte nonce[kNonceHexDigits / 2];
    CryptoPP::OS_GenerateRandomBlock(false, nonce, sizeof nonce);
    const std::string body = ChallengeBody(work, expires, Hex(nonce, sizeof nonce));
    return body + "." + Mac(secret, body);
}

ChallengeVerdict CheckChallenge(const std::string& secret, const std::string& text,
                                const std::string& solution, int64_t now, uint64_t required,
                                WorkChallenge& challenge) {
    // Fills `challenge` before anything is verified, so its fields may be relied on only when the
    // verdict is kGood.
    if (!ParseChallenge(text, challenge)) return ChallengeVerdict::kForged;
    const std::string expected =
        Mac(secret, ChallengeBody(challenge.work, challenge.expires, challenge.nonce));
    // Reads kMacHexDigits characters from both buffers, so neither may be shorter; `expected` has
    // 64, two for each of SHA-256's 32 bytes.
    if (!CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(expected.data()),
                                   reinterpret_cast<const CryptoPP::byte*>(challenge.mac.data()),
                                   kMacHexDigits))
        return ChallengeVerdict::kForged;
    // A challenge is still good in the very second it expires; ParseLine in the spent list keeps
    // its entry just as long.
    if (challenge.expires < now) return ChallengeVerdict::kExpired;
    if (challenge.work < LeastWorkAccepted(required)) return ChallengeVerdict::kOtherWork;
    // The solution is tested against the work the challenge itself names, not against `required`,
    // which may have risen since.
    if (!SolvesChallenge(text, challenge.work, solution)) return ChallengeVerdict::kUnsolved;
    return ChallengeVerdict::kGood;
}
