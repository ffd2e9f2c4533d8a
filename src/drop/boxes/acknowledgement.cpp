/*
 * Formats a time as the acknowledgement's line in UTC, then encrypts that line for the box's reply
 * key through string streams.
 */
#include "drop/boxes/acknowledgement.h"

#include <ctime>
#include <sstream>

#include "crypt/message_writer.h"
#include "drop/answers/drop_texts.h"
#include "drop/boxes/box_fields.h"

std::string AcknowledgementText(int64_t now) {
    const std::time_t seconds = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    // The text takes 36 characters for a four-digit year; strftime returns 0 when the buffer is
    // too small, which would give an empty string.
    const size_t length = std::strftime(text, sizeof text, kAcknowledgementFormat, &utc);
    return std::string(text, length);
}

std::string AcknowledgementMessage(const std::string& replyKeyHex, int64_t now) {
    std::istringstream input(AcknowledgementText(now), std::ios::in | std::ios::binary);
    std::ostringstream output(std::ios::out | std::ios::binary);
    if (!WriteMessage(input, output, replyKeyHex, kReplyKeyId)) return "";
    return output.str();
}
