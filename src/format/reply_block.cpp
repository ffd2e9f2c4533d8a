/*
 * Reads the fixed lines that end an opened message, working backwards from its last byte, so the
 * text before them may hold anything, even lines that look like a block. The line end found at the
 * very end is the one that must separate the other lines too. Both readers work on views of the
 * input, check every field's prefix and characters, and copy into strings only when all have
 * passed. A mismatch anywhere gives nothing, not a partial result.
 */
#include "format/reply_block.h"

#include <array>
#include <cstddef>

#include "keyline/key_line.h"

namespace {

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool IsHex(char c) {
    return IsLowerHex(c) || (c >= 'A' && c <= 'F');
}

bool AllOf(std::string_view text, bool (*test)(char)) {
    for (const char c : text)
        if (!test(c)) return false;
    return true;
}

bool IsUrlByte(char c) {
    // Bytes above 0x7f fail whether char is signed or not: as negative values they are below the
    // space, as unsigned ones they are above 0x7f.
    return c > ' ' && c < '\x7f';
}

bool IsDropUrl(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.substr(0, scheme.size()) == scheme)
            return url.size() > scheme.size() && AllOf(url.substr(scheme.size()), IsUrlByte);
    }
    return false;
}

// The part of `line` after `prefix`, or nothing.
std::optional<std::string_view> After(std::string_view line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    return line.substr(prefix.size());
}

// How `opened` ends its last line: CR LF, a line feed, or not at all ("").
std::string_view LineEndOf(std::string_view opened) {
    // CR LF has to be tried first, since a text ending with it also ends with a line feed.
    if (opened.size() >= 2 && opened.substr(opened.size() - 2) == "\r\n") return "\r\n";
    if (!opened.empty() && opened.back() == '\n') return "\n";
    return "";
}

}  // namespace

bool IsLowerHexOf(std::string_view text, long digits) {
    return text.size() == static_cast<size_t>(digits) && AllOf(text, IsLowerHex);
}

std::optional<ReplyBlock> ReadReplyBlock(std::string_view opened) {
    const std::string_view lineEnd = LineEndOf(opened);
    if (lineEnd.empty()) return std::nullopt;
    // The four lines, last first, and where each begins.
    std::array<std::string_view, 4> lines;
    size_t end = opened.size() - lineEnd.size();
    for (size_t at = lines.size(); at-- > 0;) {
        // Without this stop, `end - 1` would wrap round and the search would start from the end of
        // the text again.
        if (end == 0) return std::nullopt;
        const size_t found = opened.rfind(lineEnd, end - 1);
        if (found == std::string_view::npos) return std::nullopt;
        lines[at] = opened.substr(found + lineEnd.size(), end - found - lineEnd.size());
        end = found;
    }
    // `end` is the line end before the first line: an empty line ends there.
    if (end < lineEnd.size() || opened.substr(end - lineEnd.size(), lineEnd.size()) != lineEnd)
        return std::nullopt;
    const std::string keyPrefix = std::string(kKeyLinePrefix) + kReplyKeyId + ":";
    const auto box = After(lines[0], kReplyBoxPrefix);
    const auto token = After(lines[1], kReplyTokenPrefix);
    const auto keyHex = After(lines[2], keyPrefix);
    const auto drop = After(lines[3], kReplyDropPrefix);
    if (!box || !IsLowerHexOf(*box, kBoxIdDigits)) return std::nullopt;
    if (!token || !IsLowerHexOf(*token, kReplyTokenDigits)) return std::nullopt;
    // The number of digits is left open, and upper case passes here, unlike in the box and token.
    if (!keyHex || keyHex->empty() || !AllOf(*keyHex, IsHex)) return std::nullopt;
    if (!drop || !IsDropUrl(*drop)) return std::nullopt;
    // For the text "Hi" with line feeds, "Hi\n\nReply-Box: ..." leaves `end` at 3, and the cut at
    // 3 - 1 = 2 keeps just "Hi".
    return ReplyBlock{std::string(opened.substr(0, end - lineEnd.size())),
                      std::string(*box),
                      std::string(*token),
                      std::string(*keyHex),
                      std::string(lines[2]),
                      std::string(*drop)};
}

std::optional<FollowUp> ReadFollowUp(std::string_view opened) {
    const std::string_view lineEnd = LineEndOf(opened);
    if (lineEnd.empty()) return std::nullopt;
    const std::string_view rest = opened.substr(0, opened.size() - lineEnd.size());
    // The line, and before it an empty line: two line ends.
    const size_t found = rest.rfind(lineEnd);
    // The size test comes first because it keeps the subtraction after it from wrapping below
    // zero.
    if (found == std::string_view::npos || found < lineEnd.size() ||
        rest.substr(found - lineEnd.size(), lineEnd.size()) != lineEnd)
        return std::nullopt;
    // A full block ends with its drop line, so it fails here: no text is accepted by both readers.
    const auto box = After(rest.substr(found + lineEnd.size()), kReplyBoxPrefix);
    if (!box || !IsLowerHexOf(*box, kBoxIdDigits)) return std::nullopt;
    return FollowUp{std::string(opened.substr(0, found - lineEnd.size())), std::string(*box)};
}
