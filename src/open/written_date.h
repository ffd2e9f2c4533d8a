// The date stamp inside every message, "dt=<seconds since 1970>,", and the
// calendar time it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when the `size` bytes at `stamp` read "dt=", 1 to 19 decimal digits
// of a value that fits in 64 bits, and ","; sets `seconds`.
bool ParseDateStamp(const uint8_t* stamp, size_t size, int64_t& seconds);

// ISO 8601 in UTC, "2026-12-16T02:04:04Z"; years past 9999 take more digits.
std::string FormatUtc(int64_t seconds);
