// The body of a CGI request: read from standard input up to the length the
// server announced, never more, and never more than memory allows.
#pragma once

#include "common/stl_string.h"

// Reads up to `length` bytes; fewer when standard input ends or fails, or
// when the body outgrows the memory the process may use.
STLString ReadRequestBody(long long length);
