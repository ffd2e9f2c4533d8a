// The drop's request handling in-process: a POST body in, the submission and
// both forms of the answer out. The first input byte chooses the request's
// shape: whether the body starts with a valid message's field or a "data"
// field (so the rest can reach the message checks and the writer), and how
// CONTENT_LENGTH relates to the bytes that arrive. An accepted message must
// pass the checks again and be the posted one, or open to the "data" field's
// text under the fixed key; a refusal must be one of the drop's statuses
// with its text, and both answer forms must carry it escaped. A request to
// read a conversation back or to reply in one carries its fields as posted;
// a request for a proof of work's challenge carries no text.
#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "common/field_map.h"
#include "common/globals.h"
#include "crypt/message_writer.h"
#include "drop/answers/answer.h"
#include "drop/message/message_check.h"
#include "drop/message/submission.h"
#include "form/form_data.h"
#include "fuzz_check.h"
#include "message_check.h"
#include "stream_capture.h"

namespace {

struct FixedDrop {
    CryptoPP::RSA::PrivateKey privateKey;
    DropKey key;
    std::string validMessageField;  // "message=<URL-encoded message>&"
};

std::string UrlEncoded(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

const FixedDrop& TheDrop() {
    static const FixedDrop drop = [] {
        FixedDrop made;
        CryptoPP::AutoSeededRandomPool rng;
        made.privateKey.GenerateRandomWithKeySize(rng, 1024);
        CryptoPP::RSA::PublicKey publicKey(made.privateKey);
        std::string hex;
        CryptoPP::HexEncoder encoder(new CryptoPP::StringSink(hex));
        publicKey.DEREncode(encoder);
        encoder.MessageEnd();
        made.key.line = KeyLine{"fuzz", hex, true};
        made.key.modulusBytes = 128;
        std::istringstream text("a valid message");
        std::ostringstream message;
        WriteMessage(text, message, made.key.line.hex, made.key.line.id);
        made.validMessageField = "message=" + UrlEncoded(message.str()) + "&";
        return made;
    }();
    return drop;
}

struct Request {
    std::string body;
    std::string contentLength;
    long long announced = 0;
};

Request MakeRequest(const uint8_t* data, size_t size) {
    Request request;
    const uint8_t shape = data[0];
    const int delta = static_cast<int8_t>(data[1]);
    if (shape & 1) request.body = TheDrop().validMessageField;
    if (shape & 2) request.body += "data=";
    request.body.append(reinterpret_cast<const char*>(data) + 2, size - 2);
    const long long exact = static_cast<long long>(request.body.size());
    switch ((shape >> 2) & 3) {
        case 0:
            request.announced = exact;
            break;
        case 1:
            request.announced = exact + delta;
            break;
        case 2:
            request.announced = delta < 0 ? 0 : delta;
            break;
        default:
            request.announced = kLargestForm + 1 + (delta & 0x7f);
            break;
    }
    if (request.announced < 0) request.announced = 0;
    request.contentLength = std::to_string(request.announced);
    return request;
}

void CheckAnswerForms(const Answer& answer) {
    std::ostringstream json;
    WriteAnswer(json, answer, true, AnswerPage());
    const std::string jsonText = json.str();
    FUZZ_CHECK(jsonText.find("Cache-Control: no-store\r\n") != std::string::npos);
    const std::string body = jsonText.substr(jsonText.find("\r\n\r\n") + 4);
    for (const char c : body) FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7f));
    std::ostringstream html;
    WriteAnswer(html, answer, false, AnswerPage());
    const std::string page = html.str();
    const size_t report = page.find("<p class=\"report\">");
    FUZZ_CHECK(report != std::string::npos);
    const size_t reportEnd = page.find("</p>", report);
    FUZZ_CHECK(page.substr(report + 18, reportEnd - report - 18).find('<') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    gProgramName = "fuzz_drop_request";
    const FixedDrop& drop = TheDrop();
    const Request request = MakeRequest(data, size);

    Submission submission;
    {
        StreamCapture in(std::cin, request.body);
        StreamCapture errors(std::cerr);
        submission = ReadSubmission(request.contentLength.c_str(), drop.key);
    }
    if (!submission.accepted) {
        const int status = submission.refusal.status;
        FUZZ_CHECK(status == 400 || status == 413);
        FUZZ_CHECK(!submission.refusal.text.empty());
        CheckAnswerForms(submission.refusal);
        return 0;
    }
    FUZZ_CHECK(request.announced <= static_cast<long long>(request.body.size()));
    FieldMap fields;
    ParseFormData(request.body.substr(0, static_cast<size_t>(request.announced)), fields);
    if (submission.asksForChallenge) {
        // A request for a challenge: no text, and no message to check.
        FUZZ_CHECK(fields.count("challenge") && !fields.count("message") && !fields.count("data"));
        return 0;
    }
    if (submission.readsBox) {
        // Reading a conversation back: its box and read secret, no message.
        FUZZ_CHECK(!fields.count("message") && submission.box.id == fields.at("box") &&
                   submission.read == fields.at("read"));
        return 0;
    }
    if (submission.repliesToBox) {
        // A reply is checked against its box's key when it is stored.
        FUZZ_CHECK(submission.message == fields.at("message") && submission.box.id == fields.at("box") &&
                   submission.token == fields.at("token"));
        return 0;
    }
    FUZZ_CHECK(fields.count("message") + fields.count("data") == 1);
    FUZZ_CHECK(CheckDropMessage(submission.message, drop.key).empty());
    if (fields.count("message")) {
        FUZZ_CHECK(submission.message == fields.at("message"));
    } else {
        FUZZ_CHECK(CheckMessageLayout(submission.message, "fuzz"));
        FUZZ_CHECK(OpenMessageText(submission.message, drop.privateKey) == PaddedText(fields.at("data")));
    }
    return 0;
}
