/*
 * Matches the body from left to right against one fixed spelling, cutting each accepted piece off
 * a view; another key order or added spaces between the parts give nothing.
 */
#include "reply/drop_answer.h"

namespace {

// On a mismatch rest stays untouched, so after "true" fails "false" can be tried.
bool Take(std::string_view& rest, std::string_view expected) {
    if (rest.substr(0, expected.size()) != expected) return false;
    rest.remove_prefix(expected.size());
    return true;
}

}  // namespace

std::optional<DropAnswer> ReadDropAnswer(std::string_view body) {
    DropAnswer answer;
    std::string_view rest = body;
    if (!Take(rest, "{\"sent\":")) return std::nullopt;
    if (Take(rest, "true")) {
        answer.sent = true;
    } else if (!Take(rest, "false")) {
        return std::nullopt;
    }
    if (!Take(rest, ",\"text\":\"")) return std::nullopt;
    while (!rest.empty() && rest.front() != '"') {
        char c = rest.front();
        rest.remove_prefix(1);
        if (c == '\\') {
            if (rest.empty() || (rest.front() != '"' && rest.front() != '\\')) return std::nullopt;
            c = rest.front();
            rest.remove_prefix(1);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        }
        answer.text += c;
    }
    if (!Take(rest, "\"}")) return std::nullopt;
    // The closing newline is optional, so this result is ignored.
    Take(rest, "\n");
    if (!rest.empty()) return std::nullopt;
    return answer;
}
