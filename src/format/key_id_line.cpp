/*
 * Compares a key ID with its line, falling back to the length left after trailing white space is
 * dropped.
 */
#include "format/key_id_line.h"

#include "format/message_lines.h"

std::string_view KeyIdAsRead(std::string_view keyId) {
    return WithoutTrailingSpace(keyId);
}

size_t WrittenKeyIdLength(std::string_view lineText, std::string_view keyId) {
    if (lineText.substr(0, keyId.size()) == keyId) return keyId.size();
    return KeyIdAsRead(keyId).size();
}
