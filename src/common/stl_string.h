// The one string type of the program: every text, key, form field and the
// message under construction. It adds nothing to the standard byte string,
// so the crypto library's StringSinkTemplate can append to it directly.
#pragma once

#include <string>

class STLString : public std::string {
public:
    using std::string::string;
    STLString() = default;
    STLString(const std::string& other) : std::string(other) {}
    STLString(std::string&& other) : std::string(std::move(other)) {}
    STLString(const STLString&) = default;
    STLString(STLString&&) = default;
    STLString& operator=(const STLString&) = default;
    STLString& operator=(STLString&&) = default;
    using std::string::operator=;
    virtual ~STLString() = default;
};
