// The fingerprint shown after a key is made: SHA-256 of the DER
// SubjectPublicKeyInfo, the bytes the key line carries in hexadecimal, as
// "SHA256:" and 16 groups of 4 lower-case hex digits. OpenSSL gives the same
// digest: openssl pkey -pubin -in KEY -outform DER | openssl dgst -sha256
#pragma once

#include <string>

std::string Fingerprint(const std::string& subjectPublicKeyInfo);
