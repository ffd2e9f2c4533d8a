/*
 * Finds where a message ends in input that grows between calls: Scan cuts lines at their line
 * feeds and EndsMessage judges each, looking first for the banner, then for the closing line, with
 * offsets and prefix kept from call to call.
 */
#include "format/first_message_end.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/message_format.h"
#include "format/quote_prefix.h"

namespace {

// The same white space that MessageLines drops from a line's end.
std::string_view Trimmed(const char* line, size_t length) {
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t' || line[length - 1] == '\r'))
        --length;
    return {line, length};
}

}  // namespace

size_t FirstMessageEnd::Scan(const char* data, size_t size) {
    searched_ = std::max(searched_, scanned_);
    while (searched_ < size) {
        const void* found = std::memchr(data + searched_, '\n', size - searched_);
        if (found == nullptr) {
            // The unfinished line is not searched twice, yet scanned_ stays at its start so that
            // EndsMessage later gets it whole.
            searched_ = size;
            return kNotYet;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data);
        const size_t start = scanned_;
        scanned_ = end + 1;
        searched_ = scanned_;
        if (EndsMessage(data + start, end - start)) return scanned_;
    }
    return kNotYet;
}

bool FirstMessageEnd::EndsMessage(const char* line, size_t length) {
    const std::string_view text = Trimmed(line, length);
    if (!inMessage_) {
        std::string_view prefix;
        inMessage_ = FindBannerPrefix(text, prefix);
        // Copied, because the view points into `data`, which may lie elsewhere at the next call.
        if (inMessage_) prefix_ = prefix;
        return false;
    }
    std::string_view rest;
    if (!StripQuotePrefix(text, prefix_, rest)) return true;
    return rest == std::string_view(&kBlockMarker, 1);
}
