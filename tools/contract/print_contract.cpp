// Prints deploy/www/contract.js: the page's copy of what it shares with the
// programs (the key line's first-sight checks, the RSA key limits, the
// bounds on a protected key's cost, the message layout, the writer's CGI
// answers, the drop's answer to an empty text, the form's size cap, a proof
// of work's solution, the reply block and what the drop takes for a
// conversation, the bounds of a message with files), taken from the
// programs' own headers so that a changed C++ value or a reworded answer
// cannot leave the page behind. One "export const NAME = VALUE;" a line,
// which deploy/write-page reads as well.
#include <cstdio>
#include <iostream>
#include <string>

#include "crypt/key_limits.h"
#include "drop/answers/drop_texts.h"
#include "drop/boxes/box_fields.h"
#include "drop/message/submission.h"
#include "format/message_format.h"
#include "format/reply_block.h"
#include "front/cgi_texts.h"
#include "keyfile/kdf_limits.h"
#include "keyfile/passphrase.h"
#include "keygen/keygen_options.h"
#include "keyline/key_line.h"
#include "mime/mime_limits.h"
#include "work/work_challenge.h"

namespace {

// A JavaScript string literal; the texts are ASCII, but a quote, a
// backslash or a control character must not end or bend the literal.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// A comment line, or lines, before a group of constants.
void Heading(const char* comment) {
    std::cout << "\n" << comment << "\n";
}

void Constant(const char* name, const std::string& value) {
    std::cout << "export const " << name << " = " << Quoted(value) << ";\n";
}

void Constant(const char* name, long long value) {
    std::cout << "export const " << name << " = " << value << ";\n";
}

}  // namespace

int main() {
    std::cout << "// What the page shares with the programs, written by tools/contract/print_contract\n"
                 "// from their headers: do not edit; scripts/update-contract writes it again.\n";

    Heading("// The key line (keyline/key_line.h) and the writer's first look at its hex.");
    Constant("KEY_LINE_PREFIX", kKeyLinePrefix);
    Constant("SHORTEST_KEY_HEX", kShortestKeyHex);
    Constant("CHECKED_HEX_DIGITS", kCheckedHexDigits);
    Constant("LONGEST_KEY_LINE", kLongestKeyLine);

    Heading(
        "// The RSA keys a message can be written for (crypt/key_limits.h), and the smallest key size\n"
        "// held safe, below which scrivlet-keygen makes none (keygen/keygen_options.h).");
    Constant("SMALLEST_MODULUS_BITS", kSmallestModulusBits);
    Constant("LARGEST_MODULUS_BITS", kLargestModulusBits);
    Constant("LARGEST_FREE_EXPONENT_MODULUS_BITS", kLargestFreeExponentModulusBits);
    Constant("LARGEST_EXPONENT_BITS", kLargestExponentBits);
    Constant("SAFE_MODULUS_BITS", kMinimumBits);

    Heading(
        "// The most work a protected private key may ask for before it is refused\n"
        "// (keyfile/kdf_limits.h), and the longest passphrase (keyfile/passphrase.h).");
    Constant("MOST_PBKDF2_ITERATIONS", static_cast<long long>(kMostPbkdf2Iterations));
    Constant("MOST_SCRYPT_MEMORY_BYTES", static_cast<long long>(kMostScryptMemoryBytes));
    Constant("MOST_SCRYPT_WORK", static_cast<long long>(kMostScryptWork));
    Constant("LONGEST_SALT", static_cast<long long>(kLongestSalt));
    Constant("LONGEST_PASSPHRASE", static_cast<long long>(kLongestPassphrase));

    Heading("// The message (format/message_format.h).");
    Constant("BANNER_LINE", kBannerLine);
    Constant("HOST_LINE_PREFIX", kHostLinePrefix);
    Constant("KEY_ID_LINE_PREFIX", kKeyIdLinePrefix);
    Constant("BLOCK_MARKER", std::string(1, kBlockMarker));
    Constant("HEADER_END_LINE", kHeaderEndLine);
    Constant("BASE64_LINE_LENGTH", kBase64LineLength);
    Constant("MESSAGE_KEY_SIZE", kMessageKeySize);
    Constant("IV_SIZE", kIvSize);
    Constant("MINIMUM_TEXT_SIZE", kMinimumTextSize);
    Constant("TEXT_PADDING", std::string(1, kTextPadding));
    Constant("FINGERPRINT_DIGITS", kFingerprintDigits);
    Constant("LONGEST_DATE_CIPHER_SIZE", kLongestDateCipherSize);
    Constant("DATE_STAMP_PREFIX", kDateStampPrefix);
    Constant("DATE_STAMP_END", std::string(1, kDateStampEnd));

    Heading("// The writer's answer lines in CGI mode (front/cgi_texts.h).");
    Constant("CGI_OK", kCgiOk);
    Constant("CGI_INVALID_KEY", kCgiInvalidKey);
    Constant("CGI_ENCRYPTION_FAILED", kCgiEncryptionFailed);
    Constant("CGI_OUT_OF_MEMORY", kCgiOutOfMemory);
    Constant("CGI_NO_KEY_FIELD", kCgiNoKeyField);
    Constant("CGI_NO_DATA_FIELD", kCgiNoDataField);

    Heading(
        "// The drop's answer to a text with nothing in it, which the pages give before they encrypt one\n"
        "// (drop/answers/drop_texts.h).");
    Constant("DROP_EMPTY_TEXT", kEmptyText);

    Heading(
        "// The largest form body with a text, in bytes, as the drop and the web server take it\n"
        "// (drop/message/submission.h).");
    Constant("LARGEST_TEXT_FORM", kLargestDataForm);

    Heading(
        "// Conversations: the reply block's lines at the end of a text (format/reply_block.h), and\n"
        "// the reply key and wrapped key the drop takes (drop/boxes/box_fields.h).");
    Constant("REPLY_BOX_PREFIX", kReplyBoxPrefix);
    Constant("REPLY_TOKEN_PREFIX", kReplyTokenPrefix);
    Constant("REPLY_KEY_ID", kReplyKeyId);
    Constant("REPLY_DROP_PREFIX", kReplyDropPrefix);
    Constant("BOX_ID_DIGITS", kBoxIdDigits);
    Constant("REPLY_TOKEN_DIGITS", kReplyTokenDigits);
    Constant("SMALLEST_REPLY_MODULUS_BITS", static_cast<long long>(kSmallestReplyModulusBits));
    Constant("LARGEST_REPLY_MODULUS_BITS", static_cast<long long>(kLargestReplyModulusBits));
    Constant("LARGEST_WRAPPED_KEY", static_cast<long long>(kLargestWrappedKey));

    Heading(
        "// A message with files: the bounds of the MIME document its text is, for its writers and\n"
        "// readers alike (mime/mime_limits.h).");
    Constant("MIME_MOST_PARTS", kMostMimeParts);
    Constant("MIME_DEEPEST_NESTING", kDeepestMimeNesting);
    Constant("MIME_LONGEST_HEADER", kLongestMimeHeader);
    Constant("MIME_LARGEST_CONTAINER", kLargestMimeContainer);
    Constant("MIME_LONGEST_BOUNDARY", kLongestMimeBoundary);

    Heading("// Proof of work: the most digits of a solution (work/work_challenge.h).");
    Constant("WORK_SOLUTION_DIGITS", static_cast<long long>(kLongestSolution));
    return 0;
}
