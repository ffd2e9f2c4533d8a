#include "drop/boxes/expiry_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "posix/descriptor.h"

namespace {

std::string PlacePath(const std::string& stateDir) {
    return stateDir + "/expiry-place";
}

// Never a link planted at the name, and never a pipe that would hold the
// request: only a plain file.
Descriptor OpenPlace(const std::string& stateDir, int flags) {
    Descriptor file(open(PlacePath(stateDir).c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat status;
    if (file.IsOpen() && (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))) return Descriptor();
    return file;
}

// One line of 20 digits: every place has the same length, so one write
// replaces the last whole.
const int kPlaceDigits = 20;

}  // namespace

long ReadExpiryPlace(const std::string& stateDir) {
    const Descriptor file = OpenPlace(stateDir, O_RDONLY);
    char line[kPlaceDigits + 2] = {};
    if (!file.IsOpen() || pread(file.get(), line, kPlaceDigits + 1, 0) != kPlaceDigits + 1 ||
        line[kPlaceDigits] != '\n')
        return 0;
    char* end = nullptr;
    const long long place = std::strtoll(line, &end, 10);
    return end == line + kPlaceDigits && place > 0 ? static_cast<long>(place) : 0;
}

void KeepExpiryPlace(const std::string& stateDir, long place) {
    const Descriptor file = OpenPlace(stateDir, O_WRONLY | O_CREAT);
    char line[kPlaceDigits + 2];
    std::snprintf(line, sizeof line, "%0*ld\n", kPlaceDigits, place < 0 ? 0L : place);
    if (file.IsOpen()) (void)!pwrite(file.get(), line, kPlaceDigits + 1, 0);
}
