// The drop's answers. Each is a status and one line of text, sent in one of
// two forms: JSON for the page's script, which asks for it with an
// "Accept: application/json" header, and otherwise an HTML page in the form
// page's style. Every answer carries "Cache-Control: no-store".
//
// JSON: {"sent":true,"text":"Sent."} or {"sent":false,"text":"<reason>"}.
#pragma once

#include <ostream>
#include <string>

struct Answer {
    int status = 200;
    std::string text;
    // For a delivered message: the message itself, which the HTML page
    // offers to keep, and the key ID it was written for.
    std::string message;
    std::string keyId;
    // True when the drop encrypted a posted text; false for a posted message.
    bool encryptedHere = false;
    // For 429: seconds until a delivery is taken again.
    long retryAfter = 0;
};

Answer Refusal(int status, const std::string& text);
Answer Sent(const std::string& message, const std::string& keyId, bool encryptedHere);

// True when the Accept header's value names application/json.
bool WantsJson(const char* accept);

// Writes the CGI header and the body.
void WriteAnswer(std::ostream& output, const Answer& answer, bool json);
