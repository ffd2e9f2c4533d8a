#include "form/request_body.h"

#include <algorithm>
#include <new>
#include <stdexcept>

STLString ReadRequestBody(long long length, std::istream& input) {
    STLString body;
    if (length <= 0) return body;
    try {
        body.reserve(static_cast<size_t>(length));
    } catch (const std::exception&) {
        // Only a speed-up: a length beyond what can be held is read as far as
        // the input goes, and ends in the caller's short-body report.
    }
    char chunk[65536];
    unsigned long long remaining = static_cast<unsigned long long>(length);
    while (remaining > 0 && input.good()) {
        const std::streamsize want =
            static_cast<std::streamsize>(std::min<unsigned long long>(remaining, sizeof chunk));
        input.read(chunk, want);
        const std::streamsize got = input.gcount();
        try {
            body.append(chunk, static_cast<size_t>(got));
        } catch (const std::bad_alloc&) {
            // Too big to hold: ends in the short-body report rather than an
            // abort, with the count of the bytes that were kept.
            break;
        }
        remaining -= static_cast<unsigned long long>(got);
    }
    return body;
}
