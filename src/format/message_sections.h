// Finds the first message in a longer text (from its banner line to its
// closing "*" line) and checks its layout line by line. The base64 blocks
// are decoded in place, each over its own characters, so that even the
// largest text block needs no second buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct DecodedBlock {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t firstLine = 0;  // in the whole input, from 1
};

struct MessageSections {
    std::string keyId;
    DecodedBlock keyBlock;
    DecodedBlock iv;
    DecodedBlock text;
    std::string_view fingerprint;  // 32 hexadecimal digits
    DecodedBlock date;
};

// Throws MessageError, naming the first line that breaks the layout.
// Overwrites the input's blocks with their decoded bytes.
MessageSections ReadMessageSections(char* data, size_t size);
