#pragma once

#include "front/options.h"

// Command-line mode: reads the key file, opens the input and output named by
// the positional arguments (standard streams when absent) and writes one
// message. Returns the exit status, 0 or 1.
int RunCommandLine(const CommandLine& line);
