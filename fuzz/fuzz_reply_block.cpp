// Any bytes as an opened text's end and as a drop's answer to a reply: the
// block, and a follow-up's line, read give back the very bytes they were
// read from, and its fields
// are as the visitor's page writes them; an answer read is the drop's form
// of it, byte for byte.
#include <cstdint>
#include <string>

#include "format/reply_block.h"
#include "fuzz_check.h"
#include "reply/drop_answer.h"

namespace {

void CheckBlock(const std::string& opened) {
    const auto block = ReadReplyBlock(opened);
    if (!block) return;
    FUZZ_CHECK(IsLowerHexOf(block->box, kBoxIdDigits));
    FUZZ_CHECK(IsLowerHexOf(block->token, kReplyTokenDigits));
    FUZZ_CHECK(block->keyLine == "Key:reply:" + block->keyHex);
    FUZZ_CHECK(block->drop.rfind("http://", 0) == 0 || block->drop.rfind("https://", 0) == 0);
    for (const char c : block->drop) FUZZ_CHECK(c > ' ' && c < '\x7f');
    const bool crlf = opened.size() >= 2 && opened.compare(opened.size() - 2, 2, "\r\n") == 0;
    const std::string end = crlf ? "\r\n" : "\n";
    FUZZ_CHECK(opened == block->text + end + end + kReplyBoxPrefix + block->box + end + kReplyTokenPrefix +
                             block->token + end + block->keyLine + end + kReplyDropPrefix + block->drop +
                             end);
}

void CheckFollowUp(const std::string& opened) {
    const auto followUp = ReadFollowUp(opened);
    if (!followUp) return;
    FUZZ_CHECK(IsLowerHexOf(followUp->box, kBoxIdDigits));
    const bool crlf = opened.size() >= 2 && opened.compare(opened.size() - 2, 2, "\r\n") == 0;
    const std::string end = crlf ? "\r\n" : "\n";
    FUZZ_CHECK(opened == followUp->text + end + end + kReplyBoxPrefix + followUp->box + end);
}

void CheckAnswer(const std::string& body) {
    const auto answer = ReadDropAnswer(body);
    if (!answer) return;
    std::string text;
    for (const char c : answer->text) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    const std::string written =
        std::string("{\"sent\":") + (answer->sent ? "true" : "false") + ",\"text\":\"" + text + "\"}";
    FUZZ_CHECK(body == written || body == written + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckBlock(bytes);
    CheckFollowUp(bytes);
    CheckAnswer(bytes);
    return 0;
}
