// Text from a message or a command line on its way to a terminal: a key ID
// may hold escape sequences that would rewrite the report around them, so
// every control character is shown as "\xHH" instead. UTF-8 text stays as it
// is; bytes that are no part of valid UTF-8, and the C1 controls (U+0080 to
// U+009F), which some terminals obey too, are escaped as well.
#pragma once

#include <string>
#include <string_view>

std::string PrintableText(std::string_view text);
