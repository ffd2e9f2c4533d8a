#pragma once

// CONTENT_LENGTH as atoi reads it (leading white space, an optional sign,
// decimal digits up to the first other character, 0 without digits), but
// defined for every text: values past the range of long long saturate
// instead of overflowing.
long long ParseContentLength(const char* text);
