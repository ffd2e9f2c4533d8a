// Reads the DER of an EncryptedPrivateKeyInfo into its parts, and checks the
// key derivation's cost before anything derives a key.
#include <cryptopp/integer.h>
#include <cryptopp/queue.h>

#include "keyfile/encrypted_private_key.h"
#include "keyfile/kdf_limits.h"
#include "keyfile/pbes2_oids.h"

namespace {

using namespace CryptoPP;

const size_t kIvLength = 16;

[[noreturn]] void Refuse(const std::string& why) {
    throw KeyProtectionProblem(why);
}

[[noreturn]] void RefuseUnsupported() {
    Refuse(
        "is protected in a way not read here (PBES2 with PBKDF2 or scrypt and AES-CBC are); convert it "
        "with: openssl pkcs8 -topk8 -v2 aes-256-cbc");
}

[[noreturn]] void RefuseDamaged() {
    Refuse("is damaged: the parameters of its protection cannot be read");
}

// Zero and negative values are refused, so the costs and lengths read here are at least 1. A
// malformed INTEGER throws BERDecodeErr instead, which ReadEncryptedPrivateKeyInfo turns into the
// same refusal.
Integer PositiveNumber(BufferedTransformation& in) {
    Integer number;
    number.BERDecode(in);
    if (number.IsNegative() || number.IsZero()) RefuseDamaged();
    return number;
}

std::string OctetString(BufferedTransformation& in) {
    SecByteBlock bytes;
    BERDecodeOctetString(in, bytes);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Integer Bound(std::uint64_t value) {
    return Integer(Integer::POSITIVE, value);
}

// Writing a number in decimal takes time that grows with the square of its
// length: a MiB-long one would take half an hour. No cost is that large.
std::string Decimal(const Integer& number) {
    // More than 128 bits means at least 2^128, so the wording is exact; anything shorter has at
    // most 39 decimal digits.
    if (number.BitCount() > 128) return "2^128 or more";
    return IntToString(number, 10);
}

std::string Salt(BufferedTransformation& in) {
    std::string salt = OctetString(in);
    if (salt.size() > kLongestSalt) {
        Refuse("has a salt of " + std::to_string(salt.size()) + " bytes; at most " +
               std::to_string(kLongestSalt) + " are allowed");
    }
    return salt;
}

// The caller must have bounded the number first, since a value too large for a long would not
// survive the conversion.
std::uint64_t Small(const Integer& number) {
    return static_cast<std::uint64_t>(number.ConvertToLong());
}

// Reads the optional keyLength INTEGER; it must agree with the cipher's.
void ReadKeyLength(BERSequenceDecoder& params, size_t& keyLength) {
    // At the end of the parameters, or before another tag such as the SEQUENCE of the hash,
    // nothing is consumed and `keyLength` stays at the caller's 0.
    if (params.EndReached() || params.PeekByte() != INTEGER) return;
    const Integer length = PositiveNumber(params);
    // Bounding before the cast keeps a huge INTEGER from shrinking to a plausible length.
    // ReadScheme makes the exact comparison once the cipher is known.
    if (length > Bound(64)) RefuseDamaged();
    keyLength = static_cast<size_t>(Small(length));
}

KeyDerivation Pbkdf2Hash(BERSequenceDecoder& params) {
    // RFC 8018 makes HMAC-SHA-1 the default, so a missing field names that hash and is no error.
    if (params.EndReached()) return KeyDerivation::kPbkdf2Sha1;
    BERSequenceDecoder prf(params);
    OID hash;
    hash.BERDecode(prf);
    // The hash's parameters may be left out or be NULL; anything else fails to decode.
    if (!prf.EndReached()) BERDecodeNull(prf);
    prf.MessageEnd();
    if (hash == pbes2::HmacSha1()) return KeyDerivation::kPbkdf2Sha1;
    if (hash == pbes2::HmacSha256()) return KeyDerivation::kPbkdf2Sha256;
    if (hash == pbes2::HmacSha512()) return KeyDerivation::kPbkdf2Sha512;
    RefuseUnsupported();
}

void ReadPbkdf2(BERSequenceDecoder& kdf, EncryptedPrivateKey& key, size_t& keyLength) {
    BERSequenceDecoder params(kdf);
    // The standard also allows an algorithm identifier in place of the salt's bytes. That form is
    // reported as unsupported, not as damaged.
    if (params.PeekByte() != OCTET_STRING) RefuseUnsupported();
    key.salt = Salt(params);
    const Integer iterations = PositiveNumber(params);
    // The comparison is made on the unbounded Integer, before Small narrows the count to 64 bits.
    if (iterations > Bound(kMostPbkdf2Iterations)) {
        Refuse("asks for " + Decimal(iterations) + " iterations of PBKDF2; at most " +
               Decimal(Bound(kMostPbkdf2Iterations)) + " are allowed");
    }
    key.iterations = Small(iterations);
    ReadKeyLength(params, keyLength);
    key.derivation = Pbkdf2Hash(params);
    params.MessageEnd();
}

void CheckScryptCost(const Integer& cost, const Integer& blockSize, const Integer& parallelism) {
    const std::string asked = "asks for scrypt with N=" + Decimal(cost) + ", r=" + Decimal(blockSize) +
                              ", p=" + Decimal(parallelism);
    // Integer arithmetic cannot overflow, however large the file's numbers are. With N=16384, r=8
    // and p=1 this is 128 * 8 * 16385 = 16778240 bytes, which the rounding up below would show as
    // 17 MiB.
    const Integer memory = Integer(128) * blockSize * (cost + parallelism);
    if (memory > Bound(kMostScryptMemoryBytes)) {
        const Integer mebibytes = (memory + Integer((1 << 20) - 1)) >> 20;
        Refuse(asked + ", " + Decimal(mebibytes) + " MiB of memory; at most " +
               std::to_string(kMostScryptMemoryBytes >> 20) + " MiB are allowed");
    }
    // Memory grows with N + p but time with N * p, so the first bound does not imply this one: N =
    // p = 2^14 with r = 8 needs 32 MiB, yet N*r*p is 2^31.
    const Integer work = cost * blockSize * parallelism;
    if (work > Bound(kMostScryptWork)) {
        Refuse(asked + ", N*r*p=" + Decimal(work) + "; at most " + std::to_string(kMostScryptWork) +
               " are allowed");
    }
    const std::uint64_t n = Small(cost);
    // scrypt needs N to be a power of two above 1. Such a number shares no bit with the one below
    // it: 16 & 15 is 0, while 12 & 11 is 8. The test for less than 2 catches 1, which would pass
    // the bit test.
    if (n < 2 || (n & (n - 1)) != 0) RefuseDamaged();
}

void ReadScrypt(BERSequenceDecoder& kdf, EncryptedPrivateKey& key, size_t& keyLength) {
    BERSequenceDecoder params(kdf);
    key.salt = Salt(params);
    const Integer cost = PositiveNumber(params);
    const Integer blockSize = PositiveNumber(params);
    const Integer parallelism = PositiveNumber(params);
    // Must stay ahead of the Small calls below: once N*r*p is bounded and no factor is zero, each
    // factor is bounded as well.
    CheckScryptCost(cost, blockSize, parallelism);
    key.derivation = KeyDerivation::kScrypt;
    key.cost = Small(cost);
    key.blockSize = Small(blockSize);
    key.parallelism = Small(parallelism);
    ReadKeyLength(params, keyLength);
    params.MessageEnd();
}

size_t CipherKeyLength(const OID& cipher) {
    if (cipher == pbes2::Aes128Cbc()) return 16;
    if (cipher == pbes2::Aes192Cbc()) return 24;
    if (cipher == pbes2::Aes256Cbc()) return 32;
    RefuseUnsupported();
}

// PBES2-params: the key derivation, then the cipher with its IV.
void ReadScheme(BERSequenceDecoder& algorithm, EncryptedPrivateKey& key) {
    BERSequenceDecoder params(algorithm);
    BERSequenceDecoder kdf(params);
    OID derivation;
    derivation.BERDecode(kdf);
    // 0 means that the file gave no key length; PositiveNumber refuses a written 0, so the two
    // cannot be confused.
    size_t keyLength = 0;
    if (derivation == pbes2::Pbkdf2()) {
        ReadPbkdf2(kdf, key, keyLength);
    } else if (derivation == pbes2::Scrypt()) {
        ReadScrypt(kdf, key, keyLength);
    } else {
        RefuseUnsupported();
    }
    // MessageEnd throws when bytes are left in the SEQUENCE, so unknown extra fields are refused.
    // Inner decoders have to end before the ones they read from.
    kdf.MessageEnd();
    BERSequenceDecoder cipher(params);
    OID cipherId;
    cipherId.BERDecode(cipher);
    key.keyLength = CipherKeyLength(cipherId);
    if (keyLength != 0 && keyLength != key.keyLength) RefuseDamaged();
    key.iv = OctetString(cipher);
    if (key.iv.size() != kIvLength) RefuseDamaged();
    cipher.MessageEnd();
    params.MessageEnd();
}

void Load(ByteQueue& queue, const std::string& der) {
    queue.Put(reinterpret_cast<const byte*>(der.data()), der.size());
    queue.MessageEnd();
}

// SEQUENCE { SEQUENCE { OID, ... }, OCTET STRING }, and nothing after it.
bool HasTheShape(const std::string& der) {
    try {
        ByteQueue queue;
        Load(queue, der);
        BERSequenceDecoder info(queue);
        BERSequenceDecoder algorithm(info);
        OID scheme;
        scheme.BERDecode(algorithm);
        // The parameters are passed over unread, so a scheme other than PBES2 still has the shape
        // and gets a proper refusal later instead of "nothing".
        algorithm.Skip();
        algorithm.MessageEnd();
        // An unencrypted PrivateKeyInfo has already failed above, as it begins with an INTEGER; a
        // public key's SubjectPublicKeyInfo fails here, as it holds a BIT STRING.
        if (info.EndReached() || info.PeekByte() != OCTET_STRING) return false;
        OctetString(info);
        info.MessageEnd();
        return queue.IsEmpty();
    } catch (const BERDecodeErr&) {
        return false;
    }
}

}  // namespace

std::optional<EncryptedPrivateKey> ReadEncryptedPrivateKeyInfo(const std::string& der) {
    // The first pass decides whether this is such a file at all. After it, a decoding error means
    // damage, so the second pass throws where the first returned false.
    if (!HasTheShape(der)) return std::nullopt;
    EncryptedPrivateKey key;
    try {
        ByteQueue queue;
        Load(queue, der);
        BERSequenceDecoder info(queue);
        BERSequenceDecoder algorithm(info);
        OID scheme;
        scheme.BERDecode(algorithm);
        if (scheme != pbes2::Scheme()) RefuseUnsupported();
        ReadScheme(algorithm, key);
        algorithm.MessageEnd();
        key.ciphertext = OctetString(info);
        info.MessageEnd();
    } catch (const BERDecodeErr&) {
        RefuseDamaged();
    }
    // Padded CBC output is at least one block and a whole number of blocks: 48 bytes pass, 0 and
    // 40 do not.
    if (key.ciphertext.empty() || key.ciphertext.size() % kIvLength != 0) RefuseDamaged();
    return key;
}
