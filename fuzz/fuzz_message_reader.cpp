// Any bytes as a message for the test key rsa1024: the reader either opens it
// or throws its one-line report, never anything else; the RSA work it does is
// bounded by the key, what follows a message's closing line never changes
// what it opens to, and neither does stopping where the opener stops reading.
// Reports and key IDs made printable hold no control character.
#include <cryptopp/osrng.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "common/globals.h"
#include "format/first_message_end.h"
#include "format/message_error.h"
#include "format/printable_text.h"
#include "fuzz_check.h"
#include "open/message_reader.h"
#include "keyfile/rsa_key_file.h"

namespace {

const CryptoPP::RSA::PrivateKey& TestKey() {
    static const CryptoPP::RSA::PrivateKey key = [] {
        try {
            return ReadPrivateKeyFile(SCRIVLET_FUZZ_KEY, PassphraseSource{});
        } catch (const KeyFileProblem&) {
            std::abort();
        }
    }();
    return key;
}

struct Outcome {
    bool opened = false;
    std::string report;
    std::string keyId;
    int64_t writtenAt = 0;
    std::string text;
};

Outcome Open(std::string input) {
    static CryptoPP::AutoSeededRandomPool rng;
    Outcome outcome;
    try {
        const MessageContents contents = OpenMessageInPlace(&input[0], input.size(), TestKey(), rng);
        outcome.opened = true;
        outcome.keyId = contents.keyId;
        outcome.writtenAt = contents.writtenAt;
        FUZZ_CHECK(contents.text >= input.data() &&
                   contents.text + contents.textSize <= input.data() + input.size());
        outcome.text.assign(contents.text, contents.textSize);
    } catch (const MessageError& e) {
        outcome.report = e.what();
    }
    return outcome;
}

// Neither C0 nor DEL, nor a C1 control in UTF-8 (0xC2 0x80 to 0xC2 0x9F).
bool HoldsNoControlCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return false;
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return false;
    }
    return true;
}

// What the opener holds when it stops reading at the end of the first message.
std::string ReadAsTheOpenerDoes(const std::string& input) {
    FirstMessageEnd end;
    const size_t at = end.Scan(input.data(), input.size());
    return at == FirstMessageEnd::kNotYet ? input : input.substr(0, at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gProgramName = "fuzz_message_reader";
    const std::string input(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(HoldsNoControlCharacter(PrintableText(input)));
    const Outcome outcome = Open(input);
    const Outcome stopped = Open(ReadAsTheOpenerDoes(input));
    FUZZ_CHECK(stopped.opened == outcome.opened && stopped.text == outcome.text &&
               stopped.keyId == outcome.keyId && stopped.writtenAt == outcome.writtenAt);
    if (!outcome.opened) {
        FUZZ_CHECK(!outcome.report.empty());
        FUZZ_CHECK(outcome.report.find('\n') == std::string::npos);
        return 0;
    }
    FUZZ_CHECK(outcome.text.size() >= 17);
    FUZZ_CHECK(outcome.writtenAt >= 0);
    FUZZ_CHECK(outcome.keyId.find('\n') == std::string::npos);
    const Outcome again = Open(input + "\nScrivlet Encoder/Decoder Version: 1.6\nnot a message\n");
    FUZZ_CHECK(again.opened && again.text == outcome.text && again.keyId == outcome.keyId &&
               again.writtenAt == outcome.writtenAt);
    return 0;
}
