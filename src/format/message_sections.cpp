/*
 * Checks a message from top to bottom in one pass, with a single MessageLines as the cursor. Each
 * reader starts on the first line of its part, throws MessageError if the layout is broken, and
 * leaves the cursor on the line after, so the order of calls in ReadMessageSections is the layout
 * itself. The block pointers and the fingerprint view point into the caller's buffer, which must
 * outlive them; the key ID is a copy.
 */
#include "format/message_sections.h"

#include <algorithm>

#include "format/base64_line_decoder.h"
#include "format/message_error.h"
#include "format/message_format.h"
#include "format/message_lines.h"
#include "format/quote_prefix.h"

namespace {

bool OpensBlock(std::string_view line) {
    return !line.empty() && line[0] == kBlockMarker;
}

bool StartsWith(std::string_view line, std::string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

[[noreturn]] void ThrowTruncated(const MessageLines& lines) {
    throw MessageError("the message is truncated: the input ends after line " +
                       std::to_string(lines.Number() - 1) + " without the closing \"*\" line");
}

void RequireLine(const MessageLines& lines) {
    if (lines.AtEnd()) ThrowTruncated(lines);
}

// The banner may stand behind a mail's quote prefix; every later line of the
// message then carries the same one.
void SkipToBanner(MessageLines& lines, size_t size) {
    if (size == 0) throw MessageError("not a Scrivlet message: the input is empty");
    std::string_view prefix;
    while (!lines.AtEnd() && !FindBannerPrefix(lines.Line(), prefix)) lines.Advance();
    if (lines.AtEnd())
        throw MessageError(std::string("not a Scrivlet message: no line reads \"") + kBannerLine + "\"");
    // Set before Advance, which strips the prefix as it moves; the other way round, the host line
    // would still carry its quote. The view lies in the banner line, which no block overwrites.
    lines.QuoteWith(prefix);
    lines.Advance();
}

void ReadHostLine(MessageLines& lines) {
    RequireLine(lines);
    // Trailing white space is not part of a line, so an empty host leaves
    // the prefix without its space.
    const std::string_view prefix = kHostLinePrefix;
    const std::string_view line = lines.Line();
    if (!StartsWith(line, prefix) && line != prefix.substr(0, prefix.size() - 1))
        ThrowDamaged(lines.Number(), std::string("expected \"") + kHostLinePrefix + "<host>\"");
    lines.Advance();
}

std::string ReadKeyIdLine(MessageLines& lines) {
    RequireLine(lines);
    const std::string_view prefix = kKeyIdLinePrefix;
    if (!StartsWith(lines.Line(), prefix))
        ThrowDamaged(lines.Number(), std::string("expected \"") + kKeyIdLinePrefix + "<key ID>\"");
    const std::string keyId(lines.Line().substr(prefix.size()));
    lines.Advance();
    return keyId;
}

void ReadLine(MessageLines& lines, std::string_view expected, const char* description) {
    RequireLine(lines);
    if (lines.Line() != expected) ThrowDamaged(lines.Number(), std::string("expected ") + description);
    lines.Advance();
}

// A block runs from its first line up to the next line that opens a block:
// every line 72 characters but the last, which holds 1 to 72.
DecodedBlock ReadBlock(MessageLines& lines, bool starred, const std::string& name) {
    RequireLine(lines);
    std::string_view line = lines.Line();
    // A lone "*" closes the message and "**" ends the header, so either one here means that the
    // expected block is absent.
    const bool emptyOpening = starred && (line.size() == 1 || line == kHeaderEndLine);
    if (OpensBlock(line) != starred || emptyOpening || line.empty())
        ThrowDamaged(lines.Number(), "expected the " + name);
    const size_t skip = starred ? 1 : 0;
    DecodedBlock block{reinterpret_cast<uint8_t*>(lines.LineData() + skip), 0, lines.Number()};
    for (bool opening = true;; opening = false) {
        line = lines.Line();
        if (opening) line.remove_prefix(skip);
        const size_t number = lines.Number();
        if (line.size() > kBase64LineLength)
            ThrowDamaged(number, "a line of the " + name + " is longer than 72 characters");
        // The cursor moves before the line is decoded, because only the following line tells
        // whether this one is the block's last and may hold padding. `line` remains usable:
        // Advance changes offsets, not bytes.
        lines.Advance();
        // A message never ends in a block: what is cut there is truncated.
        if (lines.AtEnd()) ThrowTruncated(lines);
        const bool last = OpensBlock(lines.Line());
        if (!last && line.size() != kBase64LineLength)
            ThrowDamaged(number, "a line of the " + name + " is shorter than 72 characters");
        // Output continues right behind the bytes of the line before. A full line turns 72
        // characters into 54 bytes, so the second line is written from offset 54 while its
        // characters begin at 73 or later, and writing never overtakes reading.
        const size_t decoded = DecodeBase64Line(line.data(), line.size(), last, block.data + block.size);
        if (decoded == kNotBase64) ThrowDamaged(number, "the " + name + " is not valid base64");
        block.size += decoded;
        if (last) return block;
    }
}

bool IsHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

std::string_view ReadFingerprintLine(MessageLines& lines) {
    RequireLine(lines);
    const std::string_view line = lines.Line();
    if (!OpensBlock(line) || line.size() != 1 + kFingerprintDigits || !IsHexDigits(line.substr(1)))
        ThrowDamaged(lines.Number(), "expected \"*\" and the 32 hexadecimal digits of the fingerprint");
    lines.Advance();
    // The digits stay intact in the buffer: the blocks above are already decoded, and the date
    // block writes only below this line.
    return line.substr(1);
}

}  // namespace

MessageSections ReadMessageSections(char* data, size_t size) {
    MessageLines lines(data, size);
    SkipToBanner(lines, size);
    MessageSections sections;
    ReadHostLine(lines);
    sections.keyId = ReadKeyIdLine(lines);
    ReadLine(lines, "", "an empty line");
    sections.keyBlock = ReadBlock(lines, true, "key block");
    sections.iv = ReadBlock(lines, true, "IV");
    // ReadBlock takes a block of any length, so the size is checked here; 16 bytes are 24
    // characters, ending in "==".
    if (sections.iv.size != kIvSize)
        ThrowDamaged(sections.iv.firstLine, "the IV is " + std::to_string(sections.iv.size) + " bytes, not " +
                                                std::to_string(kIvSize));
    ReadLine(lines, kHeaderEndLine, "\"**\"");
    sections.text = ReadBlock(lines, false, "text block");
    sections.fingerprint = ReadFingerprintLine(lines);
    sections.date = ReadBlock(lines, true, "date block");
    // The closing line ends the message: what follows it is no part of it
    // and need not carry the quote.
    RequireLine(lines);
    // ReadBlock stopped here because the line begins with "*"; this refuses anything after it.
    if (lines.Line() != std::string_view(&kBlockMarker, 1))
        ThrowDamaged(lines.Number(), "expected the closing \"*\"");
    return sections;
}
