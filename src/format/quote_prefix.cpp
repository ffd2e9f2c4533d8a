/*
 * Takes the quote prefix from the banner line and tests later lines against it, handing back views
 * into the caller's line.
 */
#include "format/quote_prefix.h"

#include "format/message_format.h"

namespace {

bool IsQuoteCharacter(char c) {
    return c == '>' || c == ' ' || c == '\t';
}

std::string_view WithoutTrailingSpace(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool FindBannerPrefix(std::string_view line, std::string_view& prefix) {
    const std::string_view banner = kBannerLine;
    // Compared from the line's end, so that whatever stands before the banner is the candidate
    // prefix.
    if (line.size() < banner.size() || line.substr(line.size() - banner.size()) != banner) return false;
    const std::string_view before = line.substr(0, line.size() - banner.size());
    for (const char c : before)
        if (!IsQuoteCharacter(c)) return false;
    prefix = before;
    return true;
}

bool StripQuotePrefix(std::string_view line, std::string_view prefix, std::string_view& rest) {
    if (line.substr(0, prefix.size()) == prefix) {
        rest = line.substr(prefix.size());
        return true;
    }
    // With the prefix "> ", an empty quoted line arrives as ">" once its end is trimmed.
    if (line != WithoutTrailingSpace(prefix)) return false;
    // An empty view at the line's end, not a default one, because MessageLines::Advance computes
    // an offset from its data().
    rest = line.substr(line.size());
    return true;
}
