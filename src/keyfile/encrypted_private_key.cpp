// Derives the key from the passphrase and runs AES-CBC over the
// PrivateKeyInfo, in both directions.
#include "keyfile/encrypted_private_key.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/queue.h>
#include <cryptopp/scrypt.h>
#include <cryptopp/sha.h>

#include "keyfile/pbes2_oids.h"

namespace {

using namespace CryptoPP;

const size_t kSaltLength = 16;
const size_t kWrittenKeyLength = 32;

const byte* Bytes(const std::string& text) {
    return reinterpret_cast<const byte*>(text.data());
}

template <class Hash>
void Pbkdf2(SecByteBlock& derived, const SecByteBlock& passphrase, const std::string& salt,
            std::uint64_t iterations) {
    // The count is narrowed to unsigned int, so it must fit one; for keys from a file, the reader
    // has compared it with kMostPbkdf2Iterations. The 0 is a purpose byte, which PBKDF2 does not
    // use.
    PKCS5_PBKDF2_HMAC<Hash>().DeriveKey(derived, derived.size(), 0, passphrase, passphrase.size(),
                                        Bytes(salt), salt.size(), static_cast<unsigned int>(iterations));
}

SecByteBlock DeriveKey(const EncryptedPrivateKey& key, const SecByteBlock& passphrase) {
    // The length asked for here also selects AES-128, -192 or -256, because the ciphers are set up
    // with the size of this block.
    SecByteBlock derived(key.keyLength);
    switch (key.derivation) {
        case KeyDerivation::kPbkdf2Sha1:
            Pbkdf2<SHA1>(derived, passphrase, key.salt, key.iterations);
            break;
        case KeyDerivation::kPbkdf2Sha256:
            Pbkdf2<SHA256>(derived, passphrase, key.salt, key.iterations);
            break;
        case KeyDerivation::kPbkdf2Sha512:
            Pbkdf2<SHA512>(derived, passphrase, key.salt, key.iterations);
            break;
        case KeyDerivation::kScrypt:
            Scrypt().DeriveKey(derived, derived.size(), passphrase, passphrase.size(), Bytes(key.salt),
                               key.salt.size(), key.cost, static_cast<word64>(key.blockSize),
                               static_cast<word64>(key.parallelism));
            break;
    }
    return derived;
}

SecByteBlock Drain(ByteQueue& queue) {
    // The size has to be taken before Get, which removes the bytes from the queue. The result is a
    // SecByteBlock so that the plaintext key is wiped when it is freed.
    SecByteBlock bytes(queue.MaxRetrievable());
    queue.Get(bytes, bytes.size());
    return bytes;
}

// A right passphrase yields one DER SEQUENCE that fills the plaintext; a
// wrong one fails the padding check or, by chance, this.
bool IsOneSequence(const SecByteBlock& plain) {
    try {
        ByteQueue queue;
        queue.Put(plain, plain.size());
        queue.MessageEnd();
        BERSequenceDecoder sequence(queue);
        sequence.Skip();
        sequence.MessageEnd();
        return queue.IsEmpty();
    } catch (const BERDecodeErr&) {
        return false;
    }
}

}  // namespace

SecByteBlock DecryptPrivateKeyInfo(const EncryptedPrivateKey& key, const SecByteBlock& passphrase) {
    const SecByteBlock derived = DeriveKey(key, passphrase);
    // The IV is passed without a length and the cipher reads 16 bytes from it, so `key.iv` must
    // hold that many; ReadEncryptedPrivateKeyInfo checks this.
    CBC_Mode<AES>::Decryption cipher(derived, derived.size(), Bytes(key.iv));
    ByteQueue plain;
    try {
        // With `true` the source pumps all its data within this statement, so a padding error is
        // thrown inside the try. The source deletes the filter and the Redirector, but `plain`
        // stays ours.
        StringSource(key.ciphertext, true, new StreamTransformationFilter(cipher, new Redirector(plain)));
    } catch (const InvalidCiphertext&) {
        throw WrongPassphrase();
    }
    SecByteBlock bytes = Drain(plain);
    // The padding check alone is not enough: under a wrong key the last byte is 0x01 about once in
    // 256 times, which passes for one byte of padding.
    if (!IsOneSequence(bytes)) throw WrongPassphrase();
    return bytes;
}

std::string EncryptPrivateKeyInfo(const SecByteBlock& privateKeyInfo, const SecByteBlock& passphrase,
                                  RandomNumberGenerator& random) {
    EncryptedPrivateKey key;
    key.derivation = KeyDerivation::kPbkdf2Sha256;
    key.iterations = kWrittenPbkdf2Iterations;
    key.keyLength = kWrittenKeyLength;
    // Salt and IV are drawn anew on each call, so encrypting the same key twice under one
    // passphrase gives different output. The resize must come first, as GenerateBlock fills
    // existing bytes.
    key.salt.resize(kSaltLength);
    random.GenerateBlock(reinterpret_cast<byte*>(&key.salt[0]), key.salt.size());
    key.iv.resize(AES::BLOCKSIZE);
    random.GenerateBlock(reinterpret_cast<byte*>(&key.iv[0]), key.iv.size());
    const SecByteBlock derived = DeriveKey(key, passphrase);
    CBC_Mode<AES>::Encryption cipher(derived, derived.size(), Bytes(key.iv));
    // Padding adds 1 to 16 bytes, so 48 bytes of input become 64, and the ciphertext is never
    // empty.
    ArraySource(privateKeyInfo, privateKeyInfo.size(), true,
                new StreamTransformationFilter(cipher, new StringSink(key.ciphertext)));

    std::string der;
    StringSink out(der);
    // Each encoder holds its content until MessageEnd, when it writes tag, length and bytes to its
    // parent. The calls must therefore run from the innermost outwards, and `der` is complete only
    // after the last one.
    DERSequenceEncoder info(out);
    DERSequenceEncoder algorithm(info);
    pbes2::Scheme().DEREncode(algorithm);
    DERSequenceEncoder params(algorithm);
    DERSequenceEncoder kdf(params);
    pbes2::Pbkdf2().DEREncode(kdf);
    DERSequenceEncoder kdfParams(kdf);
    DEREncodeOctetString(kdfParams, Bytes(key.salt), key.salt.size());
    // The count written must be the one DeriveKey used above, or the key could not be opened
    // again. No key length follows it; the reader takes that from the cipher.
    DEREncodeUnsigned<word32>(kdfParams, kWrittenPbkdf2Iterations);
    // The hash has to be named, since a reader takes a missing one for HMAC-SHA-1 and would derive
    // a different key.
    DERSequenceEncoder prf(kdfParams);
    pbes2::HmacSha256().DEREncode(prf);
    DEREncodeNull(prf);
    prf.MessageEnd();
    kdfParams.MessageEnd();
    kdf.MessageEnd();
    DERSequenceEncoder cipherId(params);
    pbes2::Aes256Cbc().DEREncode(cipherId);
    DEREncodeOctetString(cipherId, Bytes(key.iv), key.iv.size());
    cipherId.MessageEnd();
    params.MessageEnd();
    algorithm.MessageEnd();
    DEREncodeOctetString(info, Bytes(key.ciphertext), key.ciphertext.size());
    info.MessageEnd();
    return der;
}
