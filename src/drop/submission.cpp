/*
 * Turns the posted form on standard input into one Submission, which is either a refusal with its
 * status or a message ready to deliver. ReadSubmission picks the path by the field it finds:
 * "message" goes to Checked, which keeps text that arrived encrypted, and "data" goes to
 * Encrypted, which makes the message here. Both end in Accepted or Refused, so a caller tells the
 * cases apart by `accepted`.
 */
#include "drop/submission.h"

#include <iostream>
#include <sstream>

#include "crypt/message_writer.h"
#include "drop/drop_texts.h"
#include "drop/message_check.h"
#include "form/cgi_request.h"

namespace {

Submission Refused(int status, const std::string& text) {
    Submission submission;
    submission.refusal = Refusal(status, text);
    return submission;
}

Submission Accepted(std::string message, bool encryptedHere) {
    Submission submission;
    submission.accepted = true;
    submission.message = std::move(message);
    submission.encryptedHere = encryptedHere;
    return submission;
}

// The text lives only in memory, from the body to the encrypted message.
Submission Encrypted(const std::string& text, const KeyLine& key) {
    std::istringstream input(text, std::ios::in | std::ios::binary);
    std::ostringstream output(std::ios::out | std::ios::binary);
    // Output written before a failure is dropped with the stream, so no partial message is handed
    // on.
    if (!WriteMessage(input, output, key.hex, key.id)) return Refused(500, kNotEncrypted);
    return Accepted(output.str(), true);
}

Submission Checked(const std::string& message, const DropKey& key) {
    const std::string fault = CheckDropMessage(message, key);
    // The check's own words follow the fixed text, so the sender learns what did not fit the key.
    if (!fault.empty()) return Refused(400, kNotForThisKey + fault);
    return Accepted(message, false);
}

}  // namespace

Submission ReadSubmission(const char* contentLength, const DropKey& key) {
    // Without CONTENT_LENGTH nothing is read: a form without fields.
    const FormRequest form = ReadFormRequest(contentLength, kLargestForm, std::cin);
    if (form.outcome == FormRequest::Outcome::kTooLarge) return Refused(413, kTooLarge);
    if (form.outcome == FormRequest::Outcome::kIncomplete) return Refused(400, kIncomplete);
    const auto message = form.fields.find("message");
    const auto data = form.fields.find("data");
    const auto none = form.fields.end();
    // Refused rather than choosing one, since the two fields take different paths and one would be
    // lost silently.
    if (message != none && data != none) return Refused(400, kBothFields);
    if (message != none) return Checked(message->second, key);
    if (data == none) return Refused(400, kNeitherField);
    // The tighter check for plain text compares the announced length of the whole encoded form,
    // names and escapes included, not the decoded text.
    if (form.length > kLargestDataForm) return Refused(413, kTooLarge);
    return Encrypted(data->second, key.line);
}
