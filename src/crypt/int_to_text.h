#pragma once

#include <cstdint>

#include "common/stl_string.h"

// The text of `value` in `base` (2 to 36): digits 0-9 then a-z, no leading
// zeros, "-" only for a negative value. Wide enough for the calendar time
// after 2038, which no longer fits 32 bits.
STLString IntToText(int64_t value, int base);
