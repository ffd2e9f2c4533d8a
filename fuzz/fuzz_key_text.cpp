// The key-text checker on any text: it never fails but by its result and one
// line on standard error, and it accepts exactly the texts whose key ID holds
// no line end and whose key hex is at least 10 characters with five leading
// hexadecimal digits.
#include <cstdint>
#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "crypt/key_text.h"
#include "fuzz_check.h"
#include "stream_capture.h"

namespace {

const STLString kDescription = "'key' parameter";

// The defaults equal the marker values put into gKeyId and gKeyHex before the call, so a text
// refused early predicts globals left as they were.
struct Expected {
    bool accepted = false;
    STLString keyId = "untouched-id";
    STLString keyHex = "untouched-hex";
    STLString report;
};

bool LooksLikeHex(const STLString& hex) {
    if (hex.size() < 10) return false;
    for (size_t i = 0; i < 5; ++i) {
        // std::strchr also finds the zero that ends its string, so without the first test a zero
        // byte would pass as a digit.
        if (hex[i] == '\0' || std::strchr("0123456789ABCDEFabcdef", hex[i]) == nullptr) return false;
    }
    return true;
}

Expected Expect(const STLString& text) {
    Expected expected;
    if (text.compare(0, 4, "Key:") == 0) {
        const size_t colon = text.find(':', 4);
        if (colon == STLString::npos) {
            expected.report = "key format is invalid in " + kDescription;
            return expected;
        }
        // With no line end the search gives npos, the largest size_t, and the test is false. A
        // line end after the colon belongs to the hex and is not refused here.
        if (text.find_first_of("\r\n", 4) < colon) {
            expected.report = "key format is invalid in " + kDescription;
            return expected;
        }
        expected.keyId = text.substr(4, colon - 4);
        expected.keyHex = text.substr(colon + 1);
        // The ID and hex are set before this refusal: "Key:bob:" predicts a false result, yet
        // gKeyId "bob" and an empty gKeyHex.
        if (expected.keyHex.empty()) {
            expected.report = "key missing in " + kDescription;
            return expected;
        }
    } else {
        expected.keyId.clear();
        expected.keyHex = text;
    }
    expected.accepted = LooksLikeHex(expected.keyHex);
    if (!expected.accepted) expected.report = kDescription + " does not seem to contain a public key";
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The globals outlive a run, so they are set again for each input.
    gProgramName = "fuzz_key_text";
    gKeyId = "untouched-id";
    gKeyHex = "untouched-hex";
    const STLString text(reinterpret_cast<const char*>(data), size);
    const Expected expected = Expect(text);

    STLString argument = text;
    bool accepted = false;
    std::string errors;
    {
        // The inner block ends the capture, so std::cerr has its own buffer back before the checks
        // run.
        StreamCapture err(std::cerr);
        accepted = ParseKeyText(argument, kDescription);
        errors = err.text();
    }
    FUZZ_CHECK(accepted == expected.accepted);
    FUZZ_CHECK(gKeyId == expected.keyId);
    FUZZ_CHECK(gKeyHex == expected.keyHex);
    FUZZ_CHECK(errors == (accepted ? STLString() : gProgramName + ": " + expected.report + "\n"));
    return 0;
}
