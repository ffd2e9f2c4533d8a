// The file of delivery times under the drop's state folder ("deliveries"):
// one decimal number a line, the seconds since 1970 of one delivery, each
// line ending in a line feed. Mode 0600: the times tell when someone wrote.
//
// Reading keeps the lines that are such numbers within 64 bits and drops
// every other line, so a damaged file never stops the drop; it reads at most
// kLargestPerHour + 1 lines. Writing makes "<file>.new" afresh, never
// following a symbolic link, and renames it over the file. Neither follows
// a symbolic link at the file's own name. The caller holds the counter's
// lock, so a "<file>.new" found there is stale or planted: it is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Both return 0, or the error number with the reason (naming the file).
int ReadDeliveryTimes(const std::string& path, std::vector<int64_t>& times, std::string& reason);
int WriteDeliveryTimes(const std::string& path, const std::vector<int64_t>& times, std::string& reason);
