#include "front/cgi_mode.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "crypt/key_text.h"
#include "crypt/message_writer.h"
#include "form/cgi_request.h"
#include "form/within_memory.h"

namespace {

void Answer(const char* line) {
    std::cout << line << std::endl;
}

const char kOutOfMemory[] = "Not enough memory for this request";

bool AnswerPost() {
    return WithinMemory(HandlePost, [] {
        Answer(kOutOfMemory);
        return false;
    });
}

}  // namespace

bool HandlePost() {
    const FormRequest form = ReadFormRequest(std::getenv("CONTENT_LENGTH"), kAnyLength, std::cin);
    if (form.outcome == FormRequest::Outcome::kNoLength) {
        Answer("CGI missing CONTENT_LENGTH");
        return false;
    }
    if (form.outcome == FormRequest::Outcome::kIncomplete) {
        std::cout << "Input failed after " << form.received << " bytes" << std::endl;
        return false;
    }
    const auto key = form.fields.find("key");
    const auto data = form.fields.find("data");
    if (key == form.fields.end()) {
        Answer("You must provide the public key in parameter 'key'");
        return false;
    }
    if (data == form.fields.end()) {
        Answer("You must provide some data to encrypt in parameter 'data'");
        return false;
    }
    STLString keyText = key->second;
    if (!ParseKeyText(keyText, "'key' parameter")) {
        Answer("The public key appears to be in an invalid format.");
        return false;
    }
    std::istringstream input(data->second, std::ios::in | std::ios::binary);
    if (EncryptMessage(input, std::cout)) return true;
    Answer("Encryption process failed");
    return false;
}

bool HandleGet() {
    Answer("GET method not yet implemented");
    return false;
}

int RunCgiMode(const char* requestMethod) {
    std::cout << "Content-type: text/plain" << std::endl << std::endl;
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
    if (status == 0) Answer("__OK__");
    return status;
}
