#include "drop/message/message_check.h"

#include <cstdio>
#include <cstring>

#include "format/key_id_line.h"
#include "format/message_error.h"
#include "format/message_format.h"
#include "format/message_lines.h"
#include "format/message_sections.h"

namespace {

std::string KeyIdPhrase(const std::string& keyId) {
    return keyId.empty() ? "no key ID" : "key ID \"" + keyId + "\"";
}

std::string ByteCount(size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// The first line is the banner, and the last line is the closing "*" line
// that ReadMessageSections found at `closingLine`.
std::string CheckNothingAround(std::string copy, size_t closingLine) {
    MessageLines lines(&copy[0], copy.size());
    if (lines.Line() != kBannerLine)
        return std::string("there is text before the message (its first line must read \"") + kBannerLine +
               "\")";
    while (!lines.AtEnd() && lines.Number() <= closingLine) lines.Advance();
    if (!lines.AtEnd()) return "there is text after the message's closing \"*\" line";
    return "";
}

std::string CheckSections(const MessageSections& sections, const DropKey& key) {
    if (sections.keyId != KeyIdAsRead(key.line.id))
        return "it was written for " + KeyIdPhrase(sections.keyId) + ", this drop's key has " +
               KeyIdPhrase(key.line.id);
    if (sections.keyBlock.size != key.modulusBytes)
        return "its key block is " + ByteCount(sections.keyBlock.size) + ", this drop's key's modulus " +
               ByteCount(key.modulusBytes);
    if (sections.iv.size != kIvSize) return "its IV is " + ByteCount(sections.iv.size) + ", not 16";
    if (sections.text.size < kMinimumTextSize)
        return "its text block holds " + ByteCount(sections.text.size) + ", fewer than " +
               std::to_string(kMinimumTextSize);
    if (sections.date.size != 16 && sections.date.size != kLongestDateCipherSize)
        return "its date block is " + ByteCount(sections.date.size) + ", not 16 or 32";
    return "";
}

// The writer's message is printable ASCII in lines ended by line feeds, but
// the layout leaves the host line's text free. Any other byte would reach
// the recipient's mail (declared us-ascii, 7bit) or terminal as it came: a
// bare CR is how SMTP smuggling hides commands in a body. The ID on the
// third line is the drop's own key's, whatever bytes it holds.
std::string CheckBytes(const std::string& message, const std::string& keyId) {
    const size_t idStart = message.find('\n', message.find('\n') + 1) + 1 + std::strlen(kKeyIdLinePrefix);
    const size_t idLength = WrittenKeyIdLength(std::string_view(message).substr(idStart), keyId);
    size_t line = 1;
    for (size_t at = 0; at < message.size(); ++at) {
        if (at == idStart) at += idLength;
        if (at == message.size()) break;
        const unsigned char byte = static_cast<unsigned char>(message[at]);
        if (byte == '\n') {
            ++line;
        } else if (byte < 0x20 || byte > 0x7e) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "0x%02x", byte);
            return "its line " + std::to_string(line) + " holds the byte " + hex +
                   "; a message holds only printable ASCII and line feeds";
        }
    }
    return "";
}

}  // namespace

std::string CheckDropMessage(const std::string& message, const DropKey& key) {
    std::string decoded = message;
    MessageSections sections;
    try {
        sections = ReadMessageSections(&decoded[0], decoded.size());
    } catch (const MessageError& e) {
        return e.what();
    }
    // A date block of at most 32 bytes is one line, and the closing line
    // follows it; a longer one is refused by CheckSections.
    std::string fault = sections.date.size <= kLongestDateCipherSize
                            ? CheckNothingAround(message, sections.date.firstLine + 1)
                            : "";
    if (fault.empty()) fault = CheckSections(sections, key);
    if (fault.empty()) fault = CheckBytes(message, key.line.id);
    return fault;
}
