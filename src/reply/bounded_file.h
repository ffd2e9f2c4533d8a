// A whole file, or standard input, read up to a bound.
#pragma once

#include <cstddef>
#include <string>

struct BoundedRead {
    bool ok = false;
    std::string bytes;
    // When not ok: the system's text for the failure, or empty when the
    // file holds more than the bound.
    std::string error;
};

// "-" reads standard input.
BoundedRead ReadBounded(const std::string& path, size_t most);
