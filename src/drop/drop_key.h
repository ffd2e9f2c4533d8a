// The recipient's key as the drop holds it: read from the key file exactly
// as "scrivlet -k" reads it, and loaded as the writer loads it, so that a key
// the writer would refuse stops the drop before any request is served.
#pragma once

#include <cstddef>
#include <string>

struct DropKey {
    std::string id;           // the key ID, empty when the key text has none
    size_t modulusBytes = 0;  // the length of every key block written for it
};

// Sets gKeyId and gKeyHex for the writer. On a fault returns false with the
// reason in `reason` (the key file reader also writes its own line to
// standard error).
bool LoadDropKey(const std::string& keyFile, DropKey& key, std::string& reason);
