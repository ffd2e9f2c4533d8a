#include "front/cgi_mode.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>

#include "common/field_map.h"
#include "crypt/key_text.h"
#include "crypt/message_writer.h"
#include "form/content_length.h"
#include "form/form_data.h"
#include "form/request_body.h"

namespace {

void Answer(const char* line) {
    std::cout << line << std::endl;
}

// Reads the announced body and splits it into `fields`. The body is released
// when this returns, before the text is encrypted.
bool ReadForm(FieldMap& fields) {
    const char* lengthText = std::getenv("CONTENT_LENGTH");
    if (lengthText == nullptr) {
        Answer("CGI missing CONTENT_LENGTH");
        return false;
    }
    const long long length = ParseContentLength(lengthText);
    const STLString body = ReadRequestBody(length);
    if (length > 0 && body.size() < static_cast<unsigned long long>(length)) {
        std::cout << "Input failed after " << body.size() << " bytes" << std::endl;
        return false;
    }
    ParseFormData(body, fields);
    return true;
}

const char kOutOfMemory[] = "Not enough memory for this request";

// A body that fits in memory once may not fit twice: splitting it into
// fields and handing the text to the writer copy it. Running out of memory
// there is a report like any other, never an abort.
bool AnswerPost() {
    try {
        return HandlePost();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    Answer(kOutOfMemory);
    return false;
}

}  // namespace

bool HandlePost() {
    FieldMap fields;
    if (!ReadForm(fields)) return false;
    const auto key = fields.find("key");
    const auto data = fields.find("data");
    if (key == fields.end()) {
        Answer("You must provide the public key in parameter 'key'");
        return false;
    }
    if (data == fields.end()) {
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
    if (std::strcmp(requestMethod, "POST") == 0) {
        status = AnswerPost() ? 0 : 1;
    } else if (std::strcmp(requestMethod, "GET") == 0) {
        HandleGet();
        status = 1;
    }
    if (status == 0) Answer("__OK__");
    return status;
}
