#include "drop/submission.h"

#include <sstream>

#include "common/field_map.h"
#include "crypt/message_writer.h"
#include "drop/drop_texts.h"
#include "drop/message_check.h"
#include "form/content_length.h"
#include "form/form_data.h"
#include "form/request_body.h"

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
    if (!WriteMessage(input, output, key.hex, key.id)) return Refused(500, kNotEncrypted);
    return Accepted(output.str(), true);
}

Submission Checked(const std::string& message, const DropKey& key) {
    const std::string fault = CheckDropMessage(message, key);
    if (!fault.empty()) return Refused(400, kNotForThisKey + fault);
    return Accepted(message, false);
}

}  // namespace

Submission ReadSubmission(const char* contentLength, const DropKey& key) {
    const long long length = contentLength == nullptr ? 0 : ParseContentLength(contentLength);
    if (length > kLargestForm) return Refused(413, kTooLarge);
    FieldMap fields;
    {
        const STLString body = ReadRequestBody(length);
        if (length > 0 && body.size() < static_cast<unsigned long long>(length))
            return Refused(400, kIncomplete);
        ParseFormData(body, fields);
    }
    const auto message = fields.find("message");
    const auto data = fields.find("data");
    if (message != fields.end() && data != fields.end()) return Refused(400, kBothFields);
    if (message != fields.end()) return Checked(message->second, key);
    if (data == fields.end()) return Refused(400, kNeitherField);
    if (length > kLargestDataForm) return Refused(413, kTooLarge);
    return Encrypted(data->second, key.line);
}
