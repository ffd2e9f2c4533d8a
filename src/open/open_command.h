// The opener run from a shell: reads the private key, opens the message
// named by the first positional argument (standard input when absent) and
// writes its text, or its details, to the output named by the second
// (standard output when absent).
#pragma once

#include "open/open_options.h"

// Returns the exit status: 0 when the text was written, 1 otherwise, with
// one line on standard error and nothing written.
int RunOpenCommand(const OpenCommandLine& line);
