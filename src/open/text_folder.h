// The folder that opened texts go to, one file each, named by the date the
// text was written so that a listing sorts by it:
// "20261216T020404Z-0001.txt" (UTC; the four digits count up from 1 among
// texts of the same second, and take a fifth past 9999). A name that is
// taken is never replaced: the next number is tried. Each file is mode 0600
// and appears whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class TextFolder {
public:
    // Creates the folder, mode 0700, when it is missing; 0 or the errno
    // value of the failed creation.
    explicit TextFolder(std::string path);
    int CreateError() const { return createError_; }

    // Writes the `size` bytes at `data` as a new file; sets `name` to its
    // path. Returns 0, or the errno value of the failed step. `ending`:
    // ".eml" for a MIME document saved whole.
    int Save(int64_t writtenAt, const char* data, size_t size, std::string& name,
             const char* ending = ".txt");

private:
    std::string path_;
    int createError_ = 0;
    // The last number given to each second in this run, so that a run of
    // many texts of one second does not try every taken name again.
    std::map<std::string, unsigned long> lastNumber_;
};
