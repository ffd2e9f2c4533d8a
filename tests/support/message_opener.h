// Test-side opener for the program's messages: checks the layout line by
// line and decrypts every block with a test-only private key. The key block
// and the date block are opened by the OpenSSL command line, independently
// of the crypto library the program uses.
#pragma once

#include <string>
#include <vector>

struct OpenedMessage {
    std::string host;
    std::string keyId;
    std::vector<std::string> keyBlockLines;  // base64 lines, "*" removed
    std::string keyCipher;
    std::string iv;
    std::vector<std::string> textBlockLines;
    std::string textCipher;
    std::string fingerprint;  // as written: 32 upper-case hex digits
    std::string messageKey;
    std::string text;       // the padded text
    std::string dateStamp;  // "dt=...,"
};

// Opens `message` with the PEM private key at `privateKeyPath`. Returns an
// empty string on success, else what was wrong.
std::string OpenMessage(const std::string& message, const std::string& privateKeyPath, OpenedMessage& opened);

std::string ToHex(const std::string& bytes);
