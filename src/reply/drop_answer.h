// The drop's answer to a reply, as it writes it for a client that asks for
// JSON: {"sent":true,"text":"The reply was stored."} or
// {"sent":false,"text":"<reason>"}, the text printable with '"' and '\'
// escaped by a backslash (drop/answers/answer.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct DropAnswer {
    bool sent = false;
    std::string text;
};

// Nothing when `body` is not such an answer.
std::optional<DropAnswer> ReadDropAnswer(std::string_view body);
