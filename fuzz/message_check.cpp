/*
 * Takes a finished message apart again to check it. Split cuts it into lines and finds the starred
 * lines that bound its blocks, and both entry points work from the indexes it leaves in Sections.
 * CheckMessageLayout judges the form of the lines without decrypting. OpenMessageText goes on to
 * decrypt: the RSA key yields the message key, which together with the IV opens the text and then
 * the date stamp.
 */
#include "message_check.h"

#include <vector>

// Must stand before md5.h, which declares the Weak namespace used below only when this is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

namespace {

using namespace CryptoPP;

struct Sections {
    std::vector<std::string> lines;
    size_t ivLine = 0;           // "*" + IV
    size_t textStart = 0;        // first text block line, after "**"
    size_t fingerprintLine = 0;  // "*" + 32 hex digits
};

std::vector<std::string> SplitLines(const std::string& message) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = message.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(message.substr(start, end - start));
    }
    // The marker replaces a last line that has no line feed, so a closing "*" without one fails
    // the layout check.
    if (start != message.size()) lines.push_back("<unterminated>");
    return lines;
}

bool IsBase64(const std::string& text) {
    return !text.empty() &&
           text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
               std::string::npos;
}

// Lines [first, last) of one block: all but the last exactly 72 characters.
bool IsBlock(const std::vector<std::string>& lines, size_t first, size_t last, bool starred) {
    // An empty range is refused, so a block with no lines fails the check.
    if (first >= last) return false;
    for (size_t i = first; i < last; ++i) {
        std::string line = lines[i];
        if (starred && i == first) {
            if (line.empty() || line[0] != '*') return false;
            line.erase(0, 1);
        }
        if (!IsBase64(line) || line.size() > 72 || (i + 1 < last && line.size() != 72)) return false;
    }
    return true;
}

size_t NextStarred(const std::vector<std::string>& lines, size_t from) {
    while (from < lines.size() && (lines[from].empty() || lines[from][0] != '*')) ++from;
    // Gives lines.size() when no starred line is left; Split's bounds tests turn that into a
    // refusal.
    return from;
}

bool Split(const std::string& message, Sections& sections) {
    std::vector<std::string>& lines = sections.lines;
    lines = SplitLines(message);
    // The least message: four header lines, one key line, the IV, "**", one text line, the
    // fingerprint, the date stamp and "*" make 11. This also makes the fixed indexes 0 to 4 valid
    // for the callers.
    if (lines.size() < 11) return false;
    sections.ivLine = NextStarred(lines, 5);
    if (sections.ivLine + 1 >= lines.size() || lines[sections.ivLine + 1] != "**") return false;
    sections.textStart = sections.ivLine + 2;
    sections.fingerprintLine = NextStarred(lines, sections.textStart);
    // Exactly the fingerprint, the date stamp and the closing line remain, so anything added after
    // them is refused.
    return sections.fingerprintLine + 3 == lines.size();
}

std::string Base64Of(const std::vector<std::string>& lines, size_t first, size_t last) {
    std::string encoded;
    for (size_t i = first; i < last; ++i) encoded += lines[i];
    // The star marks the start of a block and is not base64 data.
    if (!encoded.empty() && encoded[0] == '*') encoded.erase(0, 1);
    std::string bytes;
    StringSource(encoded, true, new Base64Decoder(new StringSink(bytes)));
    return bytes;
}

std::string Decrypt(StreamTransformation& mode, const std::string& cipher) {
    std::string plain;
    // The filter's default padding follows the mode: PKCS padding for the date stamp's CBC, none
    // for ciphertext stealing, where cipher and text have the same length.
    StringSource(cipher, true, new StreamTransformationFilter(mode, new StringSink(plain)));
    return plain;
}

std::string Md5Hex(const std::string& text) {
    std::string hex;
    Weak::MD5 md5;
    StringSource(text, true, new HashFilter(md5, new HexEncoder(new StringSink(hex), true)));
    return hex;
}

}  // namespace

bool CheckMessageLayout(const std::string& message, const std::string& keyId) {
    Sections s;
    if (!Split(message, s)) return false;
    const auto& lines = s.lines;
    const size_t last = lines.size() - 1;
    // A length of 25 is the star and 24 base64 characters, which hold the 16 bytes of an IV. The
    // date stamp fits the same length: "dt=", ten digits and "," are 14 bytes, padded to one
    // 16-byte block.
    return lines[0] == "Scrivlet Encoder/Decoder Version: 1.6" && lines[1].rfind("Available from ", 0) == 0 &&
           lines[2] == "ID:" + keyId && lines[3].empty() && IsBlock(lines, 4, s.ivLine, true) &&
           lines[s.ivLine].size() == 25 && IsBlock(lines, s.ivLine, s.ivLine + 1, true) &&
           IsBlock(lines, s.textStart, s.fingerprintLine, false) && lines[s.fingerprintLine].size() == 33 &&
           lines[s.fingerprintLine].find_first_not_of("0123456789ABCDEF", 1) == std::string::npos &&
           lines[last - 1].size() == 25 && IsBlock(lines, last - 1, last, true) && lines[last] == "*";
}

std::string OpenMessageText(const std::string& message, const RSA::PrivateKey& key) {
    Sections s;
    if (!Split(message, s)) return "<unopened: layout>";
    const auto& lines = s.lines;
    AutoSeededRandomPool rng;
    RSAES_OAEP_SHA_Decryptor decryptor(key);
    const std::string keyCipher = Base64Of(lines, 4, s.ivLine);
    // Sized for the longest text the RSA key can carry, since the real length is known only after
    // decrypting.
    SecByteBlock messageKey(decryptor.MaxPlaintextLength(keyCipher.size()));
    const DecodingResult result =
        decryptor.Decrypt(rng, reinterpret_cast<const byte*>(keyCipher.data()), keyCipher.size(), messageKey);
    // 16 bytes is the AES-128 key length that both modes below are given.
    if (!result.isValidCoding || result.messageLength != 16) return "<unopened: key block>";
    const std::string iv = Base64Of(lines, s.ivLine, s.ivLine + 1);
    if (iv.size() != 16) return "<unopened: iv>";
    const byte* ivBytes = reinterpret_cast<const byte*>(iv.data());

    CBC_CTS_Mode<AES>::Decryption textMode(messageKey, 16, ivBytes);
    const std::string text = Decrypt(textMode, Base64Of(lines, s.textStart, s.fingerprintLine));
    // The digest covers the text with its padding spaces, in uppercase hex as the line holds it.
    if (lines[s.fingerprintLine] != "*" + Md5Hex(text)) return "<unopened: fingerprint>";
    // A new mode object starts again from the IV; the text's chaining must not run on into the
    // stamp.
    CBC_Mode<AES>::Decryption dateMode(messageKey, 16, ivBytes);
    const std::string stamp = Decrypt(dateMode, Base64Of(lines, lines.size() - 2, lines.size() - 1));
    // The prefix test comes first and proves the stamp is not empty, which back() needs.
    if (stamp.rfind("dt=", 0) != 0 || stamp.back() != ',') return "<unopened: date stamp>";
    return text;
}

std::string PaddedText(std::string text) {
    // Ciphertext stealing needs more than one 16-byte block, hence at least 17 bytes; "hello"
    // gains 12 spaces.
    if (text.size() < 17) text.resize(17, ' ');
    return text;
}
