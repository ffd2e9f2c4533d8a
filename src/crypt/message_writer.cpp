/*
 * Builds the whole encrypted message in memory and only then hands it to the output. BuildMessage
 * draws a fresh key and IV, wraps the key for the recipient, and appends the header, the text
 * block, the fingerprint and the date block to one string in that order. WriteMessage runs it and
 * turns exceptions into one error line and a false result.
 */
#include "crypt/message_writer.h"

#include <iostream>

// Must precede md5.h, which only then offers MD5 under the name Weak.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/base64.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/oaep.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include "common/build_config.h"
#include "common/globals.h"
#include "crypt/base64_lines.h"
#include "crypt/date_stamp.h"
#include "crypt/huge_pages.h"
#include "crypt/public_key.h"
#include "crypt/random_pool.h"
#include "crypt/text_cipher.h"
#include "crypt/text_reader.h"
#include "format/message_format.h"

namespace {

using namespace CryptoPP;

using MessageSink = StringSinkTemplate<STLString>;

// The encoder owns `attachment`, and the filter that receives the encoder owns it in turn, so no
// caller deletes either.
BufferedTransformation* Base64Lines(BufferedTransformation* attachment) {
    return new Base64Encoder(attachment, true, static_cast<int>(kBase64LineLength));
}

STLString MessageHead(const std::string& keyId) {
    STLString head = STLString(kBannerLine) + "\n";
    head += kHostLinePrefix + STLString(SCRIVLET_DISTRIBUTION_HOST) + "\n";
    head += kKeyIdLinePrefix + keyId + "\n\n";
    return head;
}

// The encoder's last two arguments ask for upper-case digits in one unbroken run.
STLString Fingerprint(const STLString& text) {
    STLString hex;
    Weak::MD5 md5;
    StringSource(text, true,
                 new HashFilter(md5, new HexEncoder(new StringSinkTemplate<STLString>(hex), true, 0)));
    return hex;
}

// The default padding for CBC fills up to the next 16-byte block: 20 bytes of plain text give 32
// of ciphertext.
void AppendEncrypted(const STLString& plain, StreamTransformation& mode, STLString& message) {
    StringSource(plain, true,
                 new StreamTransformationFilter(mode, Base64Lines(new MessageSink(message)),
                                                BlockPaddingSchemeDef::DEFAULT_PADDING));
}

// Everything that follows the "**" line, the date block taken at its
// longest, so that the message needs one allocation whatever the text's size.
size_t SizeAfterHeader(size_t textSize) {
    // The terms follow BuildMessage's order: text block, marker, fingerprint, line feed and
    // marker, date block, marker and line feed.
    return Base64LinesSize(textSize) + 1 + kFingerprintDigits + 2 + Base64LinesSize(kLongestDateCipherSize) +
           2;
}

STLString BuildMessage(std::istream& input, const std::string& keyHex, const std::string& keyId) {
    const auto rng = CreateRandomPool();
    SecByteBlock key(kMessageKeySize);
    SecByteBlock iv(kIvSize);
    rng->GenerateBlock(key, key.size());
    rng->GenerateBlock(iv, iv.size());
    // Loaded before the input is read, so an unusable key fails without consuming any of it.
    KeyEncryptor encryptor = LoadPublicKey(keyHex);

    STLString message = MessageHead(keyId) + kBlockMarker;
    StringSource(key, key.size(), true,
                 new PK_EncryptorFilter(*rng, encryptor, Base64Lines(new MessageSink(message))));
    message += kBlockMarker;
    StringSource(iv, iv.size(), true, Base64Lines(new MessageSink(message)));
    message += STLString(kHeaderEndLine) + "\n";

    STLString text = ReadWholeStream(input, kMinimumTextSize);
    // EncryptTextInPieces subtracts kMinimumTextSize from the size, which would wrap around for a
    // shorter text. The fingerprint below covers this padding too.
    if (text.size() < kMinimumTextSize) text.resize(kMinimumTextSize, kTextPadding);
    message.reserve(message.size() + SizeAfterHeader(text.size()));
    // Must follow the reserve, which may move the string to another buffer.
    AdviseHugePages(message.data(), message.capacity());
    const STLString fingerprint = Fingerprint(text);
    AppendTextBlock(text, key, iv, message);
    message += kBlockMarker + fingerprint + "\n" + kBlockMarker;
    CBC_Mode<Rijndael>::Encryption dateMode(key, key.size(), iv);
    AppendEncrypted(MakeDateStamp(), dateMode, message);
    message += kBlockMarker;
    message += "\n";
    return message;
}

// `detail` brings its own colon and space, or is empty.
void ReportFailure(const char* detail) {
    std::cerr << gProgramName << ": encryption process failed" << detail << std::endl;
}

}  // namespace

bool WriteMessage(std::istream& input, std::ostream& output, const std::string& keyHex,
                  const std::string& keyId) {
    try {
        const STLString message = BuildMessage(input, keyHex, keyId);
        StringSource(message, true, new FileSink(output));
        return true;
    } catch (const Exception& e) {
        ReportFailure((std::string(": ") + e.what()).c_str());
    } catch (...) {
        // Reached by exceptions outside the crypto library's own, such as std::bad_alloc.
        ReportFailure("");
    }
    return false;
}

bool EncryptMessage(std::istream& input, std::ostream& output) {
    return WriteMessage(input, output, gKeyHex, gKeyId);
}
