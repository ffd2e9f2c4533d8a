#pragma once

#include "front/options.h"

// Command-line mode: reads the key file, opens the input and output named by
// the positional arguments (standard streams when absent) and writes one
// message. An output that names the input file is refused before it is
// opened, and a regular file whose write failed is cut back to the length
// it had. Returns the exit status, 0 or 1.
int RunCommandLine(const CommandLine& line);
