#include "open/text_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "open/written_date.h"
#include "posix/pending_file.h"

namespace {

// "2026-12-16T02:04:04Z" as "20261216T020404Z": no colons, which some file
// systems and programs take for something else.
std::string Stamp(int64_t writtenAt) {
    std::string stamp;
    for (const char c : FormatUtc(writtenAt))
        if (c != '-' && c != ':') stamp += c;
    return stamp;
}

std::string Numbered(const std::string& stamp, unsigned long number, const char* ending) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "-%04lu", number);
    return stamp + digits + ending;
}

}  // namespace

TextFolder::TextFolder(std::string path) : path_(std::move(path)) {
    if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) createError_ = errno;
}

int TextFolder::Save(int64_t writtenAt, const char* data, size_t size, std::string& name,
                     const char* ending) {
    // Made without a name where the file system allows, so that a run that
    // is killed leaves no part of a text behind.
    PendingFile file(path_ + "/.opening-" + std::to_string(getpid()), PendingFile::Naming::kAnonymous,
                     PendingFile::OnSignal::kRemove);
    if (const int error = file.CreateError()) return error;
    if (const int error = file.Finish(data, size)) return error;
    const std::string stamp = Stamp(writtenAt);
    unsigned long& number = lastNumber_[stamp];
    for (;;) {
        name = path_ + "/" + Numbered(stamp, ++number, ending);
        const int error = file.LinkTo(name);
        if (error == EEXIST) continue;
        if (error != 0) return error;
        file.Keep();
        return 0;
    }
}
