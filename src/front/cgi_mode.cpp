/*
 * Answers one web request with a plain text page on standard output. RunCgiMode writes the header,
 * chooses the handler by method and adds the closing line when the status is 0. HandlePost reads
 * the form, checks its fields and encrypts straight into the page; each of its failures writes one
 * report line and returns false, which becomes status 1.
 */
#include "front/cgi_mode.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "crypt/key_text.h"
#include "crypt/message_writer.h"
#include "form/cgi_request.h"
#include "form/within_memory.h"
#include "front/cgi_texts.h"

namespace {

void Answer(const char* line) {
    std::cout << line << std::endl;
}

bool AnswerPost() {
    return WithinMemory(HandlePost, [] {
        Answer(kCgiOutOfMemory);
        return false;
    });
}

}  // namespace

bool HandlePost() {
    const FormRequest form = ReadFormRequest(std::getenv("CONTENT_LENGTH"), kAnyLength, std::cin);
    if (form.outcome == FormRequest::Outcome::kNoLength) {
        Answer(kCgiNoContentLength);
        return false;
    }
    if (form.outcome == FormRequest::Outcome::kIncomplete) {
        std::cout << kCgiInputFailedAfter << form.received << " bytes" << std::endl;
        return false;
    }
    const auto key = form.fields.find("key");
    const auto data = form.fields.find("data");
    if (key == form.fields.end()) {
        Answer(kCgiNoKeyField);
        return false;
    }
    if (data == form.fields.end()) {
        Answer(kCgiNoDataField);
        return false;
    }
    STLString keyText = key->second;
    if (!ParseKeyText(keyText, "'key' parameter")) {
        Answer(kCgiInvalidKey);
        return false;
    }
    std::istringstream input(data->second, std::ios::in | std::ios::binary);
    // The message is not held back until it is complete, so after a failure midway the report line
    // follows the part already written.
    if (EncryptMessage(input, std::cout)) return true;
    Answer(kCgiEncryptionFailed);
    return false;
}

bool HandleGet() {
    Answer(kCgiGetNotImplemented);
    return false;
}

int RunCgiMode(const char* requestMethod) {
    // The second line end makes the empty line that closes the CGI header; anything answered
    // before it would be taken for a header.
    std::cout << kCgiContentType << std::endl << std::endl;
    int status = 0;
    switch (MethodOf(requestMethod)) {
        case RequestMethod::kPost:
            status = AnswerPost() ? 0 : 1;
            break;
        case RequestMethod::kGet:
            HandleGet();
            status = 1;
            break;
        case RequestMethod::kOther:
            break;
    }
    if (status == 0) Answer(kCgiOk);
    return status;
}
