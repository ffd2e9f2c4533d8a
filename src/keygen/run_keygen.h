// The whole run of scrivlet-keygen: making a key pair (options, passphrase,
// private key file, generation, key line) or showing the key line of an
// existing key file. Every failure is one line on standard error, with the
// program name before it, and leaves no file behind.
#pragma once

#include <string>
#include <vector>

// Returns the exit status: 0 when the key line was written to standard
// output (and a new private key file is complete), 1 otherwise.
int RunKeygen(const std::string& programName, const std::vector<std::string>& arguments);
