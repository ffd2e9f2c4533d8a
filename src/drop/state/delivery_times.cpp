/*
 * Converts between the file of delivery times and a vector, leaving the file handling to
 * ReadStateFile and ReplaceStateFile. Reading appends to the caller's vector and takes a missing
 * file as no deliveries; neither direction sorts or drops old times.
 */
#include "drop/state/delivery_times.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "drop/settings/drop_settings.h"
#include "drop/state/state_file.h"

namespace {

// Longest line of the file: a 64-bit number and its line feed.
const size_t kLongestLine = 21;
// (100000 + 1) * 21 = 2100021 bytes, enough for every line that is read.
const size_t kLongestFile = (static_cast<size_t>(kLargestPerHour) + 1) * kLongestLine;

bool ParseTime(std::string_view line, int64_t& at) {
    // from_chars would accept a minus sign, so the digits are tested first; a number too large for
    // int64_t is refused by its error code.
    if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const char* end = line.data() + line.size();
    const auto parsed = std::from_chars(line.data(), end, at);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

}  // namespace

int ReadDeliveryTimes(const std::string& path, std::vector<int64_t>& times, std::string& reason) {
    std::string text;
    const int error = ReadStateFile(path, kLongestFile, text, reason);
    if (error != 0) return error;
    ForEachStateLine(text, kLargestPerHour + 1, [&](std::string_view line) {
        int64_t at = 0;
        if (ParseTime(line, at)) times.push_back(at);
    });
    return 0;
}

int WriteDeliveryTimes(const std::string& path, const std::vector<int64_t>& times, std::string& reason) {
    std::string text;
    for (const int64_t at : times) text += std::to_string(at) + '\n';
    return ReplaceStateFile(path, text, reason);
}
