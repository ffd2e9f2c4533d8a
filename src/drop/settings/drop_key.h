// The recipient's key as the drop holds it: read from the key file exactly
// as "scrivlet -k" reads it, and loaded as the writer loads it, so that a key
// the writer would refuse stops the drop before any request is served.
#pragma once

#include <cstddef>
#include <string>

#include "keyline/key_line.h"

struct DropKey {
    KeyLine line;             // its ID empty when the key line has none
    size_t modulusBytes = 0;  // the length of every key block written for it
};

// On a fault returns false with the reason in `reason`; a key line the writer
// refuses is also reported on standard error as the writer reports it.
bool LoadDropKey(const std::string& keyFile, DropKey& key, std::string& reason);
