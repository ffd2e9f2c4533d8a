#include "keygen/key_pair.h"

#include <cryptopp/filters.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>

namespace {

const unsigned int kPublicExponent = 65537;

}  // namespace

KeyPair GenerateKeyPair(CryptoPP::RandomNumberGenerator& random, unsigned int bits) {
    CryptoPP::RSA::PrivateKey privateKey;
    privateKey.Initialize(random, bits, CryptoPP::Integer(kPublicExponent));

    KeyPair pair;
    // The queue keeps its bytes in wiped blocks, so the private key leaves
    // no copy behind in freed memory.
    CryptoPP::ByteQueue privateDer;
    privateKey.DEREncode(privateDer);
    pair.privateKeyInfo.resize(privateDer.MaxRetrievable());
    privateDer.Get(pair.privateKeyInfo, pair.privateKeyInfo.size());

    CryptoPP::StringSink publicDer(pair.subjectPublicKeyInfo);
    CryptoPP::RSA::PublicKey(privateKey).DEREncode(publicDer);
    return pair;
}
