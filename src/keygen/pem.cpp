/*
 * Builds the PEM text in a byte queue and copies it into a SecByteBlock, which wipes its memory
 * when freed.
 */
#include "keygen/pem.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/queue.h>

namespace {

const int kLineLength = 64;

void Put(CryptoPP::ByteQueue& queue, const std::string& text) {
    queue.Put(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
}

}  // namespace

CryptoPP::SecByteBlock Pem(const std::string& label, const CryptoPP::byte* der, size_t size) {
    CryptoPP::ByteQueue pem;
    Put(pem, "-----BEGIN " + label + "-----\n");
    // The encoder ends its last line with a line feed too, so the END line starts on its own line;
    // 48 DER bytes make one full line.
    CryptoPP::ArraySource(der, size, true,
                          new CryptoPP::Base64Encoder(new CryptoPP::Redirector(pem), true, kLineLength));
    Put(pem, "-----END " + label + "-----\n");
    CryptoPP::SecByteBlock bytes(pem.MaxRetrievable());
    pem.Get(bytes, bytes.size());
    return bytes;
}
