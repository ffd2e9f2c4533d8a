/*
 * Takes a message apart from top to bottom, decrypts its blocks and compares the result with the
 * fingerprint it carries. OpenMessage walks the lines with one index that TakeBlock moves past
 * each block it reads. The layout is checked first; only then is the message key decrypted, since
 * both the text and the date need that key and the shared IV. Errors travel as strings, where
 * empty means success, so each stage has to test them before the next one uses its output.
 */
#include "message_opener.h"

#include <cryptopp/aes.h>
#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const char kBanner[] = "Scrivlet Encoder/Decoder Version: 1.6";
const size_t kLine = 72;

// The process ID and the counter keep names apart between test processes and between calls, as in
// scrivlet-open-4711-0-stdin. Only the name is made here, not the file.
std::string TempPath(const char* stem) {
    static int counter = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/scrivlet-open-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + stem;
}

std::string Base64Decode(const std::string& text) {
    std::string bytes;
    CryptoPP::StringSource(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

std::string Base64Encode(const std::string& bytes) {
    std::string text;
    // The last argument turns line breaks off, so the result can be compared with block lines
    // joined together.
    CryptoPP::StringSource(bytes, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
    return text;
}

// Takes base64 lines from `lines` starting at `at` (the first may carry a
// leading "*"), up to the next line that starts with "*". Every line but the
// last must hold exactly 72 characters.
std::string TakeBlock(const std::vector<std::string>& lines, size_t& at, bool starred,
                      std::vector<std::string>* blockLines, std::string& error) {
    std::string text;
    bool first = true;
    // The first line must have a star exactly when `starred` is set; after that a star ends the
    // block. With "*AAAA", "BBBB", "*CCCC" the block is AAAABBBB and `at` stops on the third line.
    while (at < lines.size() &&
           (first ? (lines[at].rfind("*", 0) == 0) == starred : lines[at].rfind("*", 0) != 0)) {
        std::string line = lines[at];
        if (first && starred) line.erase(0, 1);
        if (line.empty() || line.size() > kLine)
            error = "bad base64 line length at line " + std::to_string(at + 1);
        if (blockLines) blockLines->push_back(line);
        text += line;
        first = false;
        ++at;
    }
    // Still being on the first line means nothing was taken: the input ended or the star was not
    // as expected.
    if (first) error = "missing block at line " + std::to_string(at + 1);
    if (blockLines) {
        // Writing i + 1 on the left leaves out the last line and keeps an empty list from wrapping
        // below zero.
        for (size_t i = 0; i + 1 < blockLines->size(); ++i)
            if ((*blockLines)[i].size() != kLine) error = "short base64 line inside a block";
    }
    // Decoding happens even after a layout error, so callers must look at `error` before using the
    // bytes.
    return Base64Decode(text);
}

std::string WriteTemp(const char* stem, const std::string& bytes) {
    const std::string path = TempPath(stem);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Runs a shell command with `input` on its standard input; returns its
// standard output and sets `status` to its exit status.
std::string RunShell(const std::string& command, const std::string& input, int& status) {
    const std::string in = WriteTemp("stdin", input);
    const std::string out = TempPath("stdout");
    status = std::system((command + " <'" + in + "' >'" + out + "'").c_str());
    // A shell that did not exit normally is reported as -1, which callers testing for zero treat
    // as a failure.
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream file(out, std::ios::binary);
    std::string result((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

std::string OpenSslDecryptKey(const std::string& cipher, const std::string& keyPath, std::string& error) {
    const std::string in = WriteTemp("key.bin", cipher);
    int status = 0;
    // The key block goes in through -in, so standard input stays empty. Error output is dropped,
    // which leaves the exit status as the sign of failure.
    const std::string key = RunShell("openssl pkeyutl -decrypt -inkey '" + keyPath + "' -in '" + in +
                                         "' -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1"
                                         " -pkeyopt rsa_mgf1_md:sha1 2>/dev/null",
                                     "", status);
    std::remove(in.c_str());
    if (status != 0) error = "openssl could not decrypt the key block";
    return key;
}

std::string OpenSslDecryptDate(const std::string& cipher, const std::string& key, const std::string& iv,
                               std::string& error) {
    int status = 0;
    const std::string date =
        RunShell("openssl enc -d -aes-128-cbc -K " + ToHex(key) + " -iv " + ToHex(iv) + " 2>/dev/null",
                 cipher, status);
    if (status != 0) error = "openssl could not decrypt the date block";
    return date;
}

std::string OpenSslMd5(const std::string& text) {
    int status = 0;
    std::string out = RunShell("openssl dgst -md5 -r", text, status);
    // With -r the digest comes first on the line, so 32 characters are the whole MD5. They are
    // raised to upper case to match the fingerprint's spelling.
    std::string hex = out.substr(0, 32);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::string DecryptText(const std::string& cipher, const std::string& key, const std::string& iv) {
    // Ciphertext stealing adds no padding: 17 bytes of cipher text give 17 bytes of plain text.
    CryptoPP::CBC_CTS_Mode<CryptoPP::AES>::Decryption mode(
        reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
        reinterpret_cast<const CryptoPP::byte*>(iv.data()));
    std::string plain;
    CryptoPP::StringSource(cipher, true,
                           new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(plain)));
    return plain;
}

// getline drops the line feeds, and a final one adds no empty line: "a\n\nb\n" gives "a", "" and
// "b". A missing final line feed would not show here, so OpenMessage tests for it beforehand.
std::vector<std::string> SplitLines(const std::string& message) {
    std::vector<std::string> lines;
    std::istringstream in(message);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returning an empty string for a passed check lets the caller append the results and test them
// all at once.
std::string Expect(bool ok, const std::string& what) {
    return ok ? "" : what;
}

}  // namespace

std::string ToHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type keeps the shift from giving a negative index; byte 0xaf gives 10 and 15,
    // so "af".
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// `opened` is filled step by step, so after an error it holds just the parts reached by then.
std::string OpenMessage(const std::string& message, const std::string& privateKeyPath,
                        OpenedMessage& opened) {
    if (message.empty() || message.back() != '\n') return "message does not end in a line feed";
    if (message.find('\r') != std::string::npos) return "message holds a carriage return";
    const std::vector<std::string> lines = SplitLines(message);
    // Four header lines, one line each for key, IV, "**", text, fingerprint and date, and the
    // closing "*" make 11. This also makes the fixed indexes below valid.
    if (lines.size() < 11) return "message has too few lines";
    std::string error;
    error += Expect(lines[0] == kBanner, "bad banner line");
    error += Expect(lines[1].rfind("Available from ", 0) == 0, "bad host line");
    error += Expect(lines[2].rfind("ID:", 0) == 0, "bad ID line");
    error += Expect(lines[3].empty(), "line 4 is not empty");
    if (!error.empty()) return error;
    // "Available from " is 15 characters long and "ID:" is 3.
    opened.host = lines[1].substr(15);
    opened.keyId = lines[2].substr(3);

    size_t at = 4;
    opened.keyCipher = TakeBlock(lines, at, true, &opened.keyBlockLines, error);
    std::vector<std::string> ivLines;
    opened.iv = TakeBlock(lines, at, true, &ivLines, error);
    if (!error.empty()) return error;
    // Sixteen bytes in base64 take 24 characters, padding included, so the IV always fits on one
    // line.
    if (ivLines.size() != 1 || ivLines[0].size() != 24 || opened.iv.size() != 16) return "bad IV block";
    if (at >= lines.size() || lines[at] != "**") return "missing ** line";
    ++at;
    opened.textCipher = TakeBlock(lines, at, false, &opened.textBlockLines, error);
    if (!error.empty()) return error;
    // TakeBlock stopped here because of a leading star, so 33 characters are that star and 32
    // digits.
    if (at >= lines.size() || lines[at].size() != 33) return "bad fingerprint line";
    opened.fingerprint = lines[at++].substr(1);
    std::vector<std::string> dateLines;
    const std::string dateCipher = TakeBlock(lines, at, true, &dateLines, error);
    if (!error.empty()) return error;
    // The lone star must be the very last line; anything behind it is refused.
    if (at + 1 != lines.size() || lines[at] != "*") return "bad closing line";

    opened.messageKey = OpenSslDecryptKey(opened.keyCipher, privateKeyPath, error);
    if (!error.empty()) return error;
    if (opened.messageKey.size() != 16) return "message key is not 16 bytes";
    opened.text = DecryptText(opened.textCipher, opened.messageKey, opened.iv);
    opened.dateStamp = OpenSslDecryptDate(dateCipher, opened.messageKey, opened.iv, error);
    if (!error.empty()) return error;
    if (OpenSslMd5(opened.text) != opened.fingerprint) return "fingerprint does not match the text";
    // Re-encoding proves the base64 was canonical, as the program's encoder writes it.
    std::string reencoded = Base64Encode(opened.textCipher);
    std::string written;
    for (const auto& line : opened.textBlockLines) written += line;
    // Different base64 can decode to the same bytes: "QQ==" and "QR==" both give "A", but only the
    // first survives re-encoding.
    if (reencoded != written) return "text block is not canonical base64";
    return "";
}
