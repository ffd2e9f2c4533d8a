/*
 * Puts the line number and the reason into one MessageError.
 */
#include "format/message_error.h"

void ThrowDamaged(size_t line, const std::string& what) {
    throw MessageError("the message is damaged at line " + std::to_string(line) + ": " + what);
}
