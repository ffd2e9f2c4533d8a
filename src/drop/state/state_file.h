// A small file of lines under the drop's state folder, read and replaced by
// a caller that holds the folder's lock. Neither follows a symbolic link at
// the file's name. Replacing makes "<file>.new" afresh (mode 0600, written
// whole) and renames it over the file; a "<file>.new" found under the lock
// is stale or planted, so it is removed first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// Reads at most `limit` bytes of the file into `text` ("" when it is
// missing). Both return 0, or the error number with the reason (naming the
// file).
int ReadStateFile(const std::string& path, size_t limit, std::string& text, std::string& reason);
int ReplaceStateFile(const std::string& path, const std::string& text, std::string& reason);

// Calls `take` with each of the first `most` lines of `text`, without their
// line feeds.
template <typename Take>
void ForEachStateLine(std::string_view text, long most, Take take) {
    for (long lines = 0; !text.empty() && lines < most; ++lines) {
        const size_t end = std::min(text.find('\n'), text.size());
        take(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}
