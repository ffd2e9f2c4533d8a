// Any bytes as the key hex: the writer either writes a whole message or fails
// with its line carrying a library exception's text, and then writes nothing.
#include <cstdint>
#include <iostream>
#include <sstream>

#include "common/globals.h"
#include "crypt/message_writer.h"
#include "fuzz_check.h"
#include "stream_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gProgramName = "fuzz_key_hex";
    gKeyId = "fuzz";
    gKeyHex.assign(reinterpret_cast<const char*>(data), size);

    std::istringstream input("a short text");
    std::ostringstream output;
    bool written = false;
    std::string errors;
    {
        StreamCapture err(std::cerr);
        written = EncryptMessage(input, output);
        errors = err.text();
    }
    const std::string message = output.str();
    if (written) {
        FUZZ_CHECK(errors.empty());
        FUZZ_CHECK(message.rfind("Scrivlet Encoder/Decoder Version: 1.6\n", 0) == 0);
        FUZZ_CHECK(message.size() > 3 && message.compare(message.size() - 3, 3, "\n*\n") == 0);
        return 0;
    }
    const std::string prefix = gProgramName + ": encryption process failed: ";
    FUZZ_CHECK(message.empty());
    FUZZ_CHECK(errors.size() > prefix.size() + 1);
    FUZZ_CHECK(errors.compare(0, prefix.size(), prefix) == 0);
    FUZZ_CHECK(errors.find('\n') == errors.size() - 1);
    return 0;
}
