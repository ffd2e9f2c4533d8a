// A CGI request as the web server hands it over: the method in
// REQUEST_METHOD, compared byte for byte; for a POST the announced length in
// CONTENT_LENGTH, read as atoi reads it (form/content_length.h), and the
// URL-encoded form body (form/form_data.h) on standard input. Exactly the
// announced number of bytes is read, never more, and nothing at all when
// the length is missing, 0 or below, or over the caller's cap.
#pragma once

#include <climits>
#include <cstddef>
#include <istream>

#include "common/field_map.h"

enum class RequestMethod { kPost, kGet, kOther };

// `method` is REQUEST_METHOD, null when unset; anything but exactly "POST"
// or "GET" is kOther, lower-case forms included.
RequestMethod MethodOf(const char* method);

// A cap that any announced length is within.
const long long kAnyLength = LLONG_MAX;

struct FormRequest {
    enum class Outcome {
        kRead,        // the body arrived whole; `fields` holds it
        kNoLength,    // CONTENT_LENGTH is unset; nothing was read
        kTooLarge,    // the announced length is over the cap; nothing was read
        kIncomplete,  // the input ended, failed or outgrew memory first
    };
    Outcome outcome = Outcome::kRead;
    long long length = 0;  // announced; 0 when unset
    size_t received = 0;   // the bytes of the body that arrived
    FieldMap fields;
};

// Reads the form of a POST from `input`; `contentLength` is CONTENT_LENGTH,
// null when unset. The body itself is released before this returns.
FormRequest ReadFormRequest(const char* contentLength, long long cap, std::istream& input);
