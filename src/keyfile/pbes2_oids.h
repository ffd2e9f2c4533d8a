// The object identifiers of PBES2 (RFC 8018), scrypt (RFC 7914) and the AES
// CBC ciphers (NIST), as they appear in an EncryptedPrivateKeyInfo.
#pragma once

#include <cryptopp/asn.h>

namespace pbes2 {

inline CryptoPP::OID Pkcs5(unsigned int last) {
    return CryptoPP::OID(1) + 2 + 840 + 113549 + 1 + 5 + last;
}
inline CryptoPP::OID HmacWith(unsigned int last) {
    return CryptoPP::OID(1) + 2 + 840 + 113549 + 2 + last;
}
inline CryptoPP::OID AesCbc(unsigned int last) {
    return CryptoPP::OID(2) + 16 + 840 + 1 + 101 + 3 + 4 + 1 + last;
}

inline CryptoPP::OID Scheme() {
    return Pkcs5(13);
}
inline CryptoPP::OID Pbkdf2() {
    return Pkcs5(12);
}
inline CryptoPP::OID Scrypt() {
    return CryptoPP::OID(1) + 3 + 6 + 1 + 4 + 1 + 11591 + 4 + 11;
}
inline CryptoPP::OID HmacSha1() {
    return HmacWith(7);
}
inline CryptoPP::OID HmacSha256() {
    return HmacWith(9);
}
inline CryptoPP::OID HmacSha512() {
    return HmacWith(11);
}
inline CryptoPP::OID Aes128Cbc() {
    return AesCbc(2);
}
inline CryptoPP::OID Aes192Cbc() {
    return AesCbc(22);
}
inline CryptoPP::OID Aes256Cbc() {
    return AesCbc(42);
}

}  // namespace pbes2
