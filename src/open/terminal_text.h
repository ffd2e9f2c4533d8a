// Opened texts on their way to a terminal. A writer's text may hold escape
// sequences that retitle the window, clear the screen or rewrite what was
// shown before it, and, among many texts, a line that looks like the header
// of another message. On a terminal a text is therefore shown as the desk
// page shows it (format/printable_text.h, VisibleText), and among many
// texts each of its lines stands behind "| ", which no header begins with.
// Output that is not a terminal gets the text's exact bytes.
#pragma once

#include <cstddef>
#include <string>

// True when standard output is a terminal.
bool OutputIsTerminal();

// The text's `size` bytes at `text` as a terminal shows them.
std::string TerminalText(const char* text, size_t size);

// The same, every line behind "| " ("|" alone on an empty line), and a line
// feed after the last line when the text ends without one.
std::string MarkedTerminalText(const char* text, size_t size);
