/*
 * Decrypts a message within the caller's buffer and returns its contents only when the checks have
 * passed. OpenMessageInPlace finds the sections, recovers the message key with the private key,
 * decrypts the text over its ciphertext and compares its MD5 digest with the fingerprint. The date
 * block is opened last, with the same message key and IV. A failure at any step throws, and once
 * the text is decrypted the buffer no longer holds the original message, so it cannot be opened a
 * second time.
 */
#include "open/message_reader.h"

// Crypto++ offers MD5 under the namespace Weak only when this is defined before md5.h is included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/oaep.h>
#include <cryptopp/sha.h>

#include <cctype>
#include <cstring>

#include "format/message_error.h"
#include "format/message_format.h"
#include "format/message_sections.h"
#include "open/written_date.h"

namespace {

using namespace CryptoPP;

using KeyDecryptor = RSAES<OAEP<SHA1, P1363_MGF1>>::Decryptor;

const size_t kBlockSize = AES::BLOCKSIZE;

std::string KeyIdPhrase(const std::string& keyId) {
    return keyId.empty() ? "no key ID" : "key ID \"" + keyId + "\"";
}

SecByteBlock OpenMessageKey(const MessageSections& sections, const RSA::PrivateKey& key,
                            RandomNumberGenerator& rng) {
    const KeyDecryptor decryptor(key);
    const size_t expected = decryptor.FixedCiphertextLength();
    // The block must be as long as the modulus: a 2048-bit key expects 256 bytes, so a block of
    // 512 made for a 4096-bit key ends here.
    if (sections.keyBlock.size != expected)
        throw MessageError("the message was written for another key (" + KeyIdPhrase(sections.keyId) +
                           "): its key block is " + std::to_string(sections.keyBlock.size) +
                           " bytes, this private key's modulus " + std::to_string(expected));
    SecByteBlock plain(decryptor.FixedMaxPlaintextLength());
    DecodingResult result;
    try {
        result = decryptor.Decrypt(rng, sections.keyBlock.data, sections.keyBlock.size, plain);
    } catch (const Exception&) {
        // A default result has isValidCoding false, so an exception from the library takes the
        // same path and gives the same report as a block that does not decode.
        result = DecodingResult();
    }
    if (!result.isValidCoding)
        throw MessageError("the message was written for another key (" + KeyIdPhrase(sections.keyId) +
                           "), or its key block at line " + std::to_string(sections.keyBlock.firstLine) +
                           " is damaged");
    if (result.messageLength != kMessageKeySize)
        ThrowDamaged(sections.keyBlock.firstLine, "the key block holds a message key of " +
                                                      std::to_string(result.messageLength) + " bytes, not " +
                                                      std::to_string(kMessageKeySize));
    // The buffer was sized for the longest plaintext the key allows, 214 bytes for a 2048-bit key.
    // It is cut to the key itself because the ciphers below take their key length from size().
    plain.resize(kMessageKeySize);
    return plain;
}

// The mode steals from the last full block, so its last call gets between
// kMinimumTextSize and kMinimumTextSize + 15 bytes.
void DecryptText(const DecodedBlock& text, const SecByteBlock& messageKey, const uint8_t* iv) {
    CBC_CTS_Mode<AES>::Decryption mode(messageKey, messageKey.size(), iv);
    // For a text of kMinimumTextSize + 37 bytes, 37 / 16 * 16 = 32 bytes are decrypted here and
    // kMinimumTextSize + 5 are left for the last call. The subtraction is unsigned, so a shorter
    // text must be refused before this.
    const size_t wholeBlocks = (text.size - kMinimumTextSize) / kBlockSize * kBlockSize;
    if (wholeBlocks > 0) mode.ProcessData(text.data, text.data, wholeBlocks);
    const size_t tail = text.size - wholeBlocks;
    uint8_t cipherTail[kMinimumTextSize + kBlockSize];
    // Stealing works on the final two blocks together, so the last call reads from a copy:
    // plaintext written over its own input could destroy ciphertext still needed.
    std::memcpy(cipherTail, text.data + wholeBlocks, tail);
    mode.ProcessLastBlock(text.data + wholeBlocks, tail, cipherTail, tail);
}

// Compares two hex digits for each of the 16 digest bytes, high half first and in either case:
// 0x3f matches "3F" and "3f". The fingerprint must hold at least 32 characters.
bool FingerprintMatches(const DecodedBlock& text, std::string_view fingerprint) {
    Weak::MD5 md5;
    uint8_t digest[Weak::MD5::DIGESTSIZE];
    md5.CalculateDigest(digest, text.data, text.size);
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < sizeof digest; ++i) {
        const char high = static_cast<char>(std::toupper(static_cast<unsigned char>(fingerprint[2 * i])));
        const char low = static_cast<char>(std::toupper(static_cast<unsigned char>(fingerprint[2 * i + 1])));
        if (high != kDigits[digest[i] >> 4] || low != kDigits[digest[i] & 15]) return false;
    }
    return true;
}

// Removes PKCS #7 padding; false when it is not there.
bool Unpad(const uint8_t* plain, size_t& size) {
    const size_t pad = plain[size - 1];
    if (pad == 0 || pad > kBlockSize) return false;
    // Each padding byte repeats the count: a block ending in twelve bytes of 12 loses those
    // twelve, so 32 becomes 20. One differing byte among them gives false and leaves size as it
    // was.
    for (size_t i = size - pad; i < size; ++i)
        if (plain[i] != pad) return false;
    size -= pad;
    return true;
}

int64_t OpenDateStamp(const DecodedBlock& date, const SecByteBlock& messageKey, const uint8_t* iv) {
    // Checked before decrypting, because plain CBC takes whole blocks only and the output array
    // has a fixed size.
    if (date.size % kBlockSize != 0 || date.size > kLongestDateCipherSize)
        ThrowDamaged(date.firstLine,
                     "the date block is " + std::to_string(date.size) + " bytes, not 16 or 32");
    CBC_Mode<AES>::Decryption mode(messageKey, messageKey.size(), iv);
    uint8_t plain[kLongestDateCipherSize];
    mode.ProcessData(plain, date.data, date.size);
    size_t size = date.size;
    int64_t seconds = 0;
    if (!Unpad(plain, size) || !ParseDateStamp(plain, size, seconds))
        ThrowDamaged(date.firstLine, "the date block does not hold a date stamp");
    return seconds;
}

}  // namespace

MessageContents OpenMessageInPlace(char* data, size_t size, const RSA::PrivateKey& key,
                                   RandomNumberGenerator& rng) {
    const MessageSections sections = ReadMessageSections(data, size);
    // Checked before the RSA work, and needed by DecryptText, whose block count would wrap around
    // on a smaller size.
    if (sections.text.size < kMinimumTextSize)
        ThrowDamaged(sections.text.firstLine, "the text block holds " + std::to_string(sections.text.size) +
                                                  " bytes, fewer than " + std::to_string(kMinimumTextSize));
    const SecByteBlock messageKey = OpenMessageKey(sections, key, rng);
    DecryptText(sections.text, messageKey, sections.iv.data);
    // CBC yields some plaintext for any ciphertext, so decryption alone does not show damage; this
    // comparison does.
    if (!FingerprintMatches(sections.text, sections.fingerprint))
        throw MessageError("the fingerprint does not match the text: the message was altered or damaged");
    MessageContents contents;
    contents.writtenAt = OpenDateStamp(sections.date, messageKey, sections.iv.data);
    contents.keyId = sections.keyId;
    // Points into data without a copy, so it is valid only as long as the caller's buffer is.
    contents.text = reinterpret_cast<char*>(sections.text.data);
    contents.textSize = sections.text.size;
    return contents;
}
