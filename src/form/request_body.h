// The body of a CGI request: read up to the length the server announced,
// never more, and never more than memory allows.
#pragma once

#include <istream>

#include "common/stl_string.h"

// Reads up to `length` bytes of `input`; fewer when it ends or fails, or
// when the body outgrows the memory the process may use.
STLString ReadRequestBody(long long length, std::istream& input);
