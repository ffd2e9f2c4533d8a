// The drop's first message in a box: it tells the visitor when their message
// arrived, "Received on 2026-12-16 at 17:48 UTC." (kAcknowledgementFormat),
// by the drop's clock in UTC, and is encrypted for the box's reply key with
// the ID "reply" exactly as the writer encrypts a text.
#pragma once

#include <cstdint>
#include <string>

// The text for the second `now` since 1970.
std::string AcknowledgementText(int64_t now);

// The message, or "" when it could not be written (the reason is on
// standard error).
std::string AcknowledgementMessage(const std::string& replyKeyHex, int64_t now);
