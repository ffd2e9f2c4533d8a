#include "keygen/pem.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/queue.h>

#include <cstring>

namespace {

const char kHeader[] = "-----BEGIN PRIVATE KEY-----\n";
const char kFooter[] = "-----END PRIVATE KEY-----\n";
const int kLineLength = 64;

void Put(CryptoPP::ByteQueue& queue, const char* text) {
    queue.Put(reinterpret_cast<const CryptoPP::byte*>(text), std::strlen(text));
}

}  // namespace

CryptoPP::SecByteBlock PemPrivateKey(const CryptoPP::SecByteBlock& privateKeyInfo) {
    CryptoPP::ByteQueue pem;
    Put(pem, kHeader);
    CryptoPP::ArraySource(privateKeyInfo, privateKeyInfo.size(), true,
                          new CryptoPP::Base64Encoder(new CryptoPP::Redirector(pem), true, kLineLength));
    Put(pem, kFooter);
    CryptoPP::SecByteBlock bytes(pem.MaxRetrievable());
    pem.Get(bytes, bytes.size());
    return bytes;
}
