// The most work a key file may ask of the key derivation that unlocks it.
// A protected key names its own cost, so a hostile file could otherwise hold
// the CPU for hours or ask for gigabytes. The bounds leave room many times
// over for the costs current guidance recommends and OpenSSL writes.
#pragma once

#include <cstddef>
#include <cstdint>

// PBKDF2: 16 times the 600,000 iterations of HMAC-SHA-256 that the OWASP
// Password Storage Cheat Sheet recommends; a few seconds here.
const std::uint64_t kMostPbkdf2Iterations = 10'000'000;

// scrypt: twice the 128 MiB of OWASP's first scrypt choice (N=2^17, r=8),
// eight times OpenSSL's own default limit of 32 MiB.
const std::uint64_t kMostScryptMemoryBytes = std::uint64_t{256} << 20;
// N * r * p, which the time grows with: 4 times OWASP's
// N=2^17, r=8, p=1.
const std::uint64_t kMostScryptWork = std::uint64_t{1} << 22;

// The salt is hashed again for each 32 bytes scrypt's first PBKDF2 makes
// (128*r*p of them), so its length multiplies the work. OpenSSL writes 16
// bytes; RFC 8018 asks for at least 8.
const std::size_t kLongestSalt = 64;
