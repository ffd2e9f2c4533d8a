// What stops a message from opening, worded for the person who holds it: the
// reader's one failure, turned into one line on standard error.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

class MessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "the message is damaged at line N: " + `what`.
[[noreturn]] void ThrowDamaged(size_t line, const std::string& what);
