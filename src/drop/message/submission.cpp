/*
 * Turns a posted form into one Submission: a refusal, or a request whose flags tell the caller
 * which kind it is. ReadSubmission reads the body from standard input and refuses one that is too
 * large or incomplete; ReadPost then picks the kind by the fields present, the first match
 * winning. A message for the drop's key goes through CheckDropMessage, a plain text is encrypted
 * here, and reads, copies and replies are only copied out of the fields. WithWork comes last and
 * adds the proof of work to posts meant for delivery.
 */
#include "drop/message/submission.h"

#include <iostream>
#include <sstream>

#include "crypt/message_writer.h"
#include "drop/answers/drop_texts.h"
#include "drop/message/message_check.h"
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

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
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

// The at calls throw when a field is absent; ReadPost calls this only after it has found both
// names.
Submission ReadsBox(const FieldMap& fields) {
    Submission submission;
    submission.accepted = true;
    submission.readsBox = true;
    submission.box.id = fields.at("box");
    submission.read = fields.at("read");
    return submission;
}

Submission KeepsCopy(const FieldMap& fields) {
    const auto later = fields.find("copy");
    const auto first = fields.find("first-copy");
    if (later != fields.end() && first != fields.end()) return Refused(400, kBothCopies);
    Submission submission;
    submission.accepted = true;
    submission.keepsCopy = true;
    submission.box.id = fields.at("box");
    submission.read = fields.at("read");
    submission.firstCopy = first != fields.end();
    // ReadPost has seen at least one of the two copy fields, so when first is absent later points
    // at a field.
    submission.copy = submission.firstCopy ? first->second : later->second;
    return submission;
}

Submission WritesBack(const FieldMap& fields, const DropKey& key) {
    Submission submission = Checked(fields.at("message"), key);
    // A message that Checked refused must not be marked as writing back; box.id and read are
    // filled in either way.
    submission.writesBack = submission.accepted;
    submission.box.id = fields.at("box");
    submission.read = fields.at("read");
    return submission;
}

Submission RepliesToBox(const FieldMap& fields) {
    Submission submission;
    submission.accepted = true;
    submission.repliesToBox = true;
    submission.box.id = fields.at("box");
    submission.token = fields.at("token");
    submission.message = fields.at("message");
    return submission;
}

Submission WithBox(const FieldMap& fields, const DropKey& key) {
    BoxFields box;
    const std::string fault = ReadBoxFields(fields, box);
    // Faulty box fields are reported before any fault in the message.
    if (!fault.empty()) return Refused(400, fault);
    Submission submission = Checked(fields.at("message"), key);
    submission.startsConversation = submission.accepted;
    submission.box = std::move(box);
    return submission;
}

// The form's "challenge" and "work", when it holds either.
Submission WithWork(Submission submission, const FieldMap& fields) {
    const auto challenge = fields.find("challenge");
    const auto solution = fields.find("work");
    // One of the two is enough to mark the post as carrying work; the missing one stays empty.
    submission.carriesWork = challenge != fields.end() || solution != fields.end();
    if (challenge != fields.end()) submission.challenge = challenge->second;
    if (solution != fields.end()) submission.solution = solution->second;
    return submission;
}

Submission AsksForChallenge() {
    Submission submission;
    submission.accepted = true;
    submission.asksForChallenge = true;
    return submission;
}

// The order of the tests decides between overlapping forms: box, read, token and message together
// are a write back, since opensBox is tested before token. A lone challenge is looked at only once
// the box kinds, message and data are ruled out.
Submission ReadPost(const FormRequest& form, const DropKey& key) {
    const auto message = form.fields.find("message");
    const auto data = form.fields.find("data");
    const auto none = form.fields.end();
    if (message != none && data != none) return Refused(400, kBothFields);
    const bool opensBox = form.fields.count("read") && form.fields.count("box");
    if (message == none && opensBox && (form.fields.count("copy") || form.fields.count("first-copy")))
        return KeepsCopy(form.fields);
    if (message == none && opensBox) return ReadsBox(form.fields);
    if (message != none && opensBox) return WritesBack(form.fields, key);
    if (message != none && form.fields.count("token") && form.fields.count("box"))
        return RepliesToBox(form.fields);
    if (HoldsBoxFields(form.fields)) return WithBox(form.fields, key);
    if (message != none) return Checked(message->second, key);
    if (data == none) {
        if (form.fields.count("challenge")) return AsksForChallenge();
        return Refused(400, kNeitherField);
    }
    const long long room = form.fields.count("challenge") ? kWorkFieldsRoom : 0;
    // With challenge the limit is 1,048,832 bytes, so a form of 1,048,700 passes with it and gets
    // 413 without. The test comes before the text is looked at or encrypted.
    if (form.length > kLargestDataForm + room) return Refused(413, kTooLarge);
    if (IsBlank(data->second)) return Refused(400, kEmptyText);
    return Encrypted(data->second, key.line);
}

}  // namespace

Submission ReadSubmission(const char* contentLength, const DropKey& key) {
    // Without CONTENT_LENGTH nothing is read: a form without fields.
    const FormRequest form = ReadFormRequest(contentLength, kLargestForm, std::cin);
    if (form.outcome == FormRequest::Outcome::kTooLarge) return Refused(413, kTooLarge);
    if (form.outcome == FormRequest::Outcome::kIncomplete) return Refused(400, kIncomplete);
    const Submission submission = ReadPost(form, key);
    // Post in run_drop.cpp takes carriesWork as a solution to check. These kinds are answered
    // before Post, and a form asking for a challenge would otherwise be marked by its own
    // challenge field.
    if (!submission.accepted || submission.asksForChallenge || submission.readsBox ||
        submission.repliesToBox || submission.keepsCopy)
        return submission;
    return WithWork(submission, form.fields);
}
