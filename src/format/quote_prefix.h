// Messages quoted in a mail reply: a mail program puts the same quote prefix
// ("> ", ">", "> > " when quoted twice) before every line it quotes, and
// often drops the prefix's trailing space on an empty line. A message is read
// behind the prefix its banner line has.
#pragma once

#include <string_view>

// True when `line` (without its end and trailing white space) is the banner
// line behind a prefix of only '>', spaces and tabs; sets `prefix`.
bool FindBannerPrefix(std::string_view line, std::string_view& prefix);

// True when `line` carries `prefix`; sets `rest` to what follows it. A line
// that is the prefix less its trailing white space is an empty line.
bool StripQuotePrefix(std::string_view line, std::string_view prefix, std::string_view& rest);
