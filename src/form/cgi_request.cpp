/*
 * Reads a CGI form in stages, each of which can end it early: the length is parsed, held against
 * the cap, the body is read, and its fields are split. The outcome names the stage that stopped
 * it, and `fields` is filled only when none did.
 */
#include "form/cgi_request.h"

#include <cstring>

#include "form/content_length.h"
#include "form/form_data.h"
#include "form/request_body.h"

RequestMethod MethodOf(const char* method) {
    if (method == nullptr) return RequestMethod::kOther;
    if (std::strcmp(method, "POST") == 0) return RequestMethod::kPost;
    if (std::strcmp(method, "GET") == 0) return RequestMethod::kGet;
    return RequestMethod::kOther;
}

FormRequest ReadFormRequest(const char* contentLength, long long cap, std::istream& input) {
    FormRequest request;
    // Must come first, since ParseContentLength reads through the pointer.
    if (contentLength == nullptr) {
        request.outcome = FormRequest::Outcome::kNoLength;
        return request;
    }
    request.length = ParseContentLength(contentLength);
    // Tested before any input is read; a length too big for long long arrives as LLONG_MAX and so
    // exceeds every smaller cap.
    if (request.length > cap) {
        request.outcome = FormRequest::Outcome::kTooLarge;
        return request;
    }
    const STLString body = ReadRequestBody(request.length, input);
    request.received = body.size();
    // The sign is tested before the cast: -5 as unsigned would be huge and make an empty body look
    // incomplete. A length of 0 or below stays kRead with no fields.
    if (request.length > 0 && body.size() < static_cast<unsigned long long>(request.length)) {
        request.outcome = FormRequest::Outcome::kIncomplete;
        return request;
    }
    ParseFormData(body, request.fields);
    return request;
}
