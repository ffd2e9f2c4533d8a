/*
 * Loads and replaces the list of delivery times, one decimal number a line. Reading is bounded in
 * bytes and in lines, and lines that are no valid time are dropped. Writing fills a second file
 * and renames it over the first. Both functions return 0 or an error number with `reason` set, and
 * they take no lock themselves: HourlyCounter holds it across the read and the write.
 */
#include "drop/delivery_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "drop/drop_settings.h"
#include "posix/descriptor.h"
#include "posix/pending_file.h"

namespace {

// Longest line of the file: a 64-bit number and its line feed.
const size_t kLongestLine = 21;
const size_t kLongestFile = (static_cast<size_t>(kLargestPerHour) + 1) * kLongestLine;

// Hands `error` back so that a caller can set the reason and return in one statement.
int Fault(const std::string& what, const std::string& path, int error, std::string& reason) {
    reason = "cannot " + what + " '" + path + "': " + std::strerror(error);
    return error;
}

bool ParseTime(std::string_view line, int64_t& at) {
    // The digit check comes first because from_chars would take a minus sign. A number too large
    // for 64 bits, such as 9223372036854775808, passes it and is refused by from_chars.
    if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const char* end = line.data() + line.size();
    const auto parsed = std::from_chars(line.data(), end, at);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

// Reads up to kLongestFile bytes; returns 0 or the error number.
int ReadText(int fd, std::string& text) {
    char chunk[65536];
    while (text.size() < kLongestFile) {
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, kLongestFile - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    return 0;
}

}  // namespace

int ReadDeliveryTimes(const std::string& path, std::vector<int64_t>& times, std::string& reason) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // No file yet means no deliveries: `times` stays as it came and the call succeeds.
    if (!file.IsOpen()) return errno == ENOENT ? 0 : Fault("read", path, errno, reason);
    std::string text;
    const int error = ReadText(file.get(), text);
    if (error != 0) return Fault("read", path, error, reason);
    std::string_view rest(text);
    for (long lines = 0; !rest.empty() && lines <= kLargestPerHour; ++lines) {
        // A last line without its line feed still counts: in "12\n34" the second find gives npos,
        // which is cut to the 2 characters left.
        const size_t end = std::min(rest.find('\n'), rest.size());
        int64_t at = 0;
        if (ParseTime(rest.substr(0, end), at)) times.push_back(at);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return 0;
}

int WriteDeliveryTimes(const std::string& path, const std::vector<int64_t>& times, std::string& reason) {
    const std::string fresh = path + ".new";
    // Under the lock a file at the pending name is stale or planted; unlink
    // never follows a link, and the pending file is then made anew.
    if (unlink(fresh.c_str()) != 0 && errno != ENOENT) return Fault("remove", fresh, errno, reason);
    std::string text;
    for (const int64_t at : times) text += std::to_string(at) + '\n';
    PendingFile file(fresh, PendingFile::Naming::kExact);
    int error = file.CreateError();
    if (error == 0) error = file.Finish(text.data(), text.size());
    if (error != 0) return Fault("write", fresh, error, reason);
    // Reached only once the new text is written whole, so a failed write leaves the old list in
    // place.
    error = file.RenameTo(path);
    return error == 0 ? 0 : Fault("replace", path, error, reason);
}
