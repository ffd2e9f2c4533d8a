#include "drop/boxes/box_fields.h"

#include <cryptopp/cryptlib.h>

#include "crypt/public_key.h"
#include "drop/answers/drop_texts.h"
#include "keyline/key_line.h"

namespace {

const char* const kBoxFieldNames[] = {"box", "box-read", "box-token", "box-key", "box-public"};
const char kPemBegin[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----\n";
const char kPemEnd[] = "-----END ENCRYPTED PRIVATE KEY-----\n";

bool IsBase64Byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=' || c == '\n';
}

// One block: its first and last lines, and base64 lines between them. The
// last line feed may be missing.
bool IsWrappedKey(std::string text) {
    if (text.size() > kLargestWrappedKey) return false;
    if (!text.empty() && text.back() != '\n') text += '\n';
    const std::string begin = kPemBegin, end = kPemEnd;
    if (text.size() <= begin.size() + end.size() || text.compare(0, begin.size(), begin) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
        return false;
    for (size_t at = begin.size(); at < text.size() - end.size(); ++at) {
        if (!IsBase64Byte(text[at])) return false;
    }
    return true;
}

// A key line the writer takes, for a modulus the replies may use.
bool IsReplyKeyLine(const std::string& text, std::string& hex) {
    const ParsedKeyLine parsed = ParseKeyLine(text, KeyHexReading::kFirstSight);
    if (parsed.fault != KeyLineFault::kNone || !parsed.line.hasId || parsed.line.id != kReplyKeyId)
        return false;
    try {
        const size_t bits = LoadPublicKey(parsed.line.hex).GetKey().GetModulus().BitCount();
        if (bits < kSmallestReplyModulusBits || bits > kLargestReplyModulusBits) return false;
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    hex = parsed.line.hex;
    return true;
}

const std::string* Field(const FieldMap& fields, const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

}  // namespace

bool IsBoxId(const std::string& id) {
    return IsLowerHexOf(id, kBoxIdDigits);
}

bool HoldsBoxFields(const FieldMap& fields) {
    for (const char* name : kBoxFieldNames) {
        if (fields.count(name)) return true;
    }
    return false;
}

std::string ReadBoxFields(const FieldMap& fields, BoxFields& box) {
    if (!fields.count("message")) return kBoxFieldsMissing;
    for (const char* name : kBoxFieldNames) {
        if (!fields.count(name)) return kBoxFieldsMissing;
    }
    box.id = *Field(fields, "box");
    box.readHash = *Field(fields, "box-read");
    box.tokenHash = *Field(fields, "box-token");
    box.wrappedKey = *Field(fields, "box-key");
    box.publicLine = *Field(fields, "box-public");
    if (!IsBoxId(box.id)) return kBoxIdForm;
    if (!IsLowerHexOf(box.readHash, 64)) return kBoxReadForm;
    if (!IsLowerHexOf(box.tokenHash, 64)) return kBoxTokenForm;
    if (!IsWrappedKey(box.wrappedKey)) return kBoxKeyForm;
    if (!IsReplyKeyLine(box.publicLine, box.publicHex)) return kBoxPublicForm;
    return "";
}
