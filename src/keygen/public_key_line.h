// The key line scrivlet-keygen prints (keyline/key_line.h): "Key:ID:HEX"
// with a key ID, bare HEX without one, HEX being the lower-case hexadecimal
// form of the DER SubjectPublicKeyInfo.
#pragma once

#include <optional>
#include <string>

std::string PublicKeyLine(const std::string& subjectPublicKeyInfo, const std::optional<std::string>& keyId);

// The length of the key line of a key that scrivlet-keygen makes: a modulus
// of `bits` bits, exponent 65537, and the key ID when there is one.
size_t PublicKeyLineLength(unsigned int bits, const std::optional<std::string>& keyId);
