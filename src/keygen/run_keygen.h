// The whole run of scrivlet-keygen: options, random device, private key file,
// generation, key text. Every failure is one line on standard error, with the
// program name before it, and leaves no file behind.
#pragma once

#include <string>
#include <vector>

// Returns the exit status: 0 when the private key file is complete and the
// key text was written to standard output, 1 otherwise.
int RunKeygen(const std::string& programName, const std::vector<std::string>& arguments);
