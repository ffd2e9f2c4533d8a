// The fields of a form that starts a conversation: beside its "message",
// "box" (the box ID, 32 lower-case hexadecimal digits), "box-read" and
// "box-token" (SHA-256 of the read secret and of the reply token, 64
// lower-case hexadecimal digits each), "box-key" (the reply key's private
// half, wrapped: one PEM "ENCRYPTED PRIVATE KEY" block of at most
// kLargestWrappedKey bytes) and "box-public" (the reply key's line,
// "Key:reply:HEX", which the writer takes, of a 2048- to 4096-bit modulus).
#pragma once

#include <cstddef>
#include <string>

#include "common/field_map.h"
#include "format/reply_block.h"

const size_t kLargestWrappedKey = 8192;
const size_t kSmallestReplyModulusBits = 2048;
const size_t kLargestReplyModulusBits = 4096;

struct BoxFields {
    std::string id;
    std::string readHash;
    std::string tokenHash;
    std::string wrappedKey;
    std::string publicLine;
    std::string publicHex;  // the key hex of publicLine
};

// 32 lower-case hexadecimal digits.
bool IsBoxId(const std::string& id);

// True when the form holds any of the five fields.
bool HoldsBoxFields(const FieldMap& fields);

// Fills `box` from the form's fields; returns "" or the refusal's text
// (drop/answers/drop_texts.h).
std::string ReadBoxFields(const FieldMap& fields, BoxFields& box);
