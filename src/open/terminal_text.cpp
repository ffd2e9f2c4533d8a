/*
 * Makes a text fit for a terminal and, among many texts, marks its lines.
 */
#include "open/terminal_text.h"

#include <unistd.h>

#include <string_view>

#include "format/printable_text.h"

bool OutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

std::string TerminalText(const char* text, size_t size) {
    return VisibleText(std::string_view(text, size));
}

std::string MarkedTerminalText(const char* text, size_t size) {
    const std::string shown = TerminalText(text, size);
    std::string marked;
    marked.reserve(shown.size() + shown.size() / 8 + 3);
    for (size_t start = 0; start < shown.size();) {
        size_t end = shown.find('\n', start);
        if (end == std::string::npos) end = shown.size();
        const std::string_view line(shown.data() + start, end - start);
        // "a\n\nb" becomes "| a", "|" and "| b", each ended by a line feed. A line holding only a
        // carriage return counts as empty, and an empty text gives no line at all.
        marked += line.empty() || line == "\r" ? "|" : "| ";
        marked += line;
        marked += '\n';
        start = end + 1;
    }
    return marked;
}
