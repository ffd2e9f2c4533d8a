// The box keeps only hashes of the visitor's secrets: SHA-256, as 64
// lower-case hexadecimal digits, compared in constant time.
#pragma once

#include <string>

std::string Sha256Hex(const std::string& secret);

// True when the two are equal; the time taken depends on their lengths only.
bool SameHash(const std::string& a, const std::string& b);
