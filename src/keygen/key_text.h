// The key text the writer takes as the first line of a key file: "Key:ID:HEX"
// with a key ID, bare HEX without one, HEX being the lower-case hexadecimal
// form of the DER SubjectPublicKeyInfo.
#pragma once

#include <optional>
#include <string>

// The writer reads no more than this of a key file's first line.
const size_t kKeyFileLineLimit = 2047;

std::string KeyText(const std::string& subjectPublicKeyInfo, const std::optional<std::string>& keyId);

// The length of the key text of a key that scrivlet-keygen makes: a modulus
// of `bits` bits, exponent 65537, and the key ID when there is one.
size_t KeyTextLength(unsigned int bits, const std::optional<std::string>& keyId);

// The writer splits the key text at its second ':' and reads it as one line,
// so an ID holding ':', CR or LF could not reach it intact; other control
// bytes would reach a terminal that shows the ID.
bool IsUsableKeyId(const std::string& keyId);
