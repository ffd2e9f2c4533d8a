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

namespace {

// Longest line of the file: a 64-bit number and its line feed.
const size_t kLongestLine = 21;
const size_t kLongestFile = (static_cast<size_t>(kLargestPerHour) + 1) * kLongestLine;

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }
    // Closes now, for close's own error; returns 0 or the error number.
    int Close() {
        const int error = close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return error;
    }

private:
    int fd_;
};

int Fault(const std::string& what, const std::string& path, int error, std::string& reason) {
    reason = "cannot " + what + " '" + path + "': " + std::strerror(error);
    return error;
}

bool ParseTime(std::string_view line, int64_t& at) {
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

int WriteText(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return EIO;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

// Writes the whole of `text` to the new file `path`, mode 0600.
int WriteNewFile(const std::string& path, const std::string& text) {
    OpenFile file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Fd() < 0) return errno;
    // The mode the umask could narrow is set as it is meant.
    int error = fchmod(file.Fd(), 0600) == 0 ? 0 : errno;
    if (error == 0) error = WriteText(file.Fd(), text);
    const int closed = file.Close();
    return error != 0 ? error : closed;
}

}  // namespace

int ReadDeliveryTimes(const std::string& path, std::vector<int64_t>& times, std::string& reason) {
    OpenFile file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Fd() < 0) return errno == ENOENT ? 0 : Fault("read", path, errno, reason);
    std::string text;
    const int error = ReadText(file.Fd(), text);
    if (error != 0) return Fault("read", path, error, reason);
    std::string_view rest(text);
    for (long lines = 0; !rest.empty() && lines <= kLargestPerHour; ++lines) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        int64_t at = 0;
        if (ParseTime(rest.substr(0, end), at)) times.push_back(at);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return 0;
}

int WriteDeliveryTimes(const std::string& path, const std::vector<int64_t>& times, std::string& reason) {
    const std::string fresh = path + ".new";
    if (unlink(fresh.c_str()) != 0 && errno != ENOENT) return Fault("remove", fresh, errno, reason);
    std::string text;
    for (const int64_t at : times) text += std::to_string(at) + '\n';
    const int written = WriteNewFile(fresh, text);
    if (written != 0) {
        unlink(fresh.c_str());
        return Fault("write", fresh, written, reason);
    }
    if (rename(fresh.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(fresh.c_str());
        return Fault("replace", path, error, reason);
    }
    return 0;
}
