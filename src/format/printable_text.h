// Text from a message or a command line on its way to a terminal: a key ID
// may hold escape sequences that would rewrite the report around them, so
// every control character is shown as "\xHH" instead. UTF-8 text stays as it
// is; bytes that are no part of valid UTF-8, the C1 controls (U+0080 to
// U+009F), which some terminals obey too, and the marks that change the
// direction of what follows them (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) are escaped as well, byte by byte: U+202E shows as
// "\xe2\x80\xae".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string PrintableText(std::string_view text);

// A message's text on its way to a terminal: as PrintableText, but its line
// feeds, its tabs, the CR of each CR LF and its direction marks stay, as the
// desk page shows a text. A lone CR, which would let a line be written over,
// is escaped.
std::string VisibleText(std::string_view text);

// The marks and overrides that turn the order in which the text around them
// is shown: "\u202eexe.txt" shows as "txt.exe". They are as invisible as a
// control character and as able to bend what is shown, in a text and in a
// file's name alike.
bool IsDirectionControl(uint32_t value);
