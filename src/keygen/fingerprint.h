// The key's fingerprint as the form page with a fixed recipient shows it
// (deploy/write-page): the SHA-256 digest of the DER SubjectPublicKeyInfo,
// the bytes the key line carries in hexadecimal, as 32 lower-case hex pairs
// joined by ':', the way "openssl dgst -sha256 -c" prints it.
#pragma once

#include <string>

std::string Fingerprint(const std::string& subjectPublicKeyInfo);
