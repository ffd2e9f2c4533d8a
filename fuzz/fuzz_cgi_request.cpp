// The whole CGI request in-process: a POST body in, the response out. The
// first input byte chooses the request's shape: whether the body starts with
// a fixed valid key field (so the rest can reach the writer) and how
// CONTENT_LENGTH relates to the bytes that arrive. Every response must be the
// header and exactly the report line that the request calls for, or the
// header, a message and "__OK__"; a message under the fixed key must open to
// the "data" field's text.
#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/field_map.h"
#include "common/globals.h"
#include "front/cgi_mode.h"
#include "form/form_data.h"
#include "fuzz_check.h"
#include "message_check.h"
#include "stream_capture.h"

namespace {

const std::string kHeader = "Content-type: text/plain\n\n";
const std::string kOk = "__OK__\n";

struct FixedKey {
    CryptoPP::RSA::PrivateKey privateKey;
    std::string publicHex;
};

const FixedKey& TheFixedKey() {
    static const FixedKey key = [] {
        FixedKey made;
        CryptoPP::AutoSeededRandomPool rng;
        made.privateKey.GenerateRandomWithKeySize(rng, 1024);
        CryptoPP::RSA::PublicKey publicKey(made.privateKey);
        CryptoPP::HexEncoder hex(new CryptoPP::StringSink(made.publicHex));
        publicKey.DEREncode(hex);
        hex.MessageEnd();
        return made;
    }();
    return key;
}

struct Request {
    std::string body;           // the bytes that arrive on standard input
    std::string contentLength;  // the CONTENT_LENGTH text
    long long announced = 0;    // what that text announces
};

Request MakeRequest(const uint8_t* data, size_t size) {
    Request request;
    const uint8_t shape = data[0];
    const int delta = static_cast<int8_t>(data[1]);
    if (shape & 1) request.body = "key=" + TheFixedKey().publicHex + "&";
    request.body.append(reinterpret_cast<const char*>(data) + 2, size - 2);
    const long long exact = static_cast<long long>(request.body.size());
    switch ((shape >> 1) & 3) {
        case 0:
            request.announced = exact;
            request.contentLength = std::to_string(exact);
            break;
        case 1:
            request.announced = exact + delta;
            request.contentLength = " +" + std::to_string(request.announced) + "bytes";
            break;
        case 2:
            request.announced = 0;
            request.contentLength = delta < 0 ? std::to_string(delta) : "none";
            break;
        default:
            request.announced = exact + 100000 * static_cast<long long>(delta & 0x7f);
            request.contentLength = std::to_string(request.announced);
            break;
    }
    if (request.announced < 0) request.announced = 0;
    return request;
}

// The report line the request calls for before any key is looked at, or ""
// when the request gets as far as the key check.
std::string EarlyReport(const Request& request, FieldMap& fields) {
    const long long arrived = static_cast<long long>(request.body.size());
    if (request.announced > arrived) return "Input failed after " + std::to_string(arrived) + " bytes\n";
    ParseFormData(request.body.substr(0, static_cast<size_t>(request.announced)), fields);
    if (!fields.count("key")) return "You must provide the public key in parameter 'key'\n";
    if (!fields.count("data")) return "You must provide some data to encrypt in parameter 'data'\n";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    gProgramName = "fuzz_cgi_request";
    const Request request = MakeRequest(data, size);
    setenv("CONTENT_LENGTH", request.contentLength.c_str(), 1);

    int status = -1;
    std::string out;
    std::string err;
    {
        StreamCapture in(std::cin, request.body);
        StreamCapture output(std::cout);
        StreamCapture errors(std::cerr);
        status = RunCgiMode("POST");
        out = output.text();
        err = errors.text();
    }

    FieldMap fields;
    const std::string early = EarlyReport(request, fields);
    FUZZ_CHECK(out.compare(0, kHeader.size(), kHeader) == 0);
    const std::string answer = out.substr(kHeader.size());
    if (!early.empty()) {
        FUZZ_CHECK(status == 1 && answer == early && err.empty());
        return 0;
    }
    if (status == 1) {
        const bool keyRejected = answer == "The public key appears to be in an invalid format.\n";
        FUZZ_CHECK(keyRejected || answer == "Encryption process failed\n");
        FUZZ_CHECK(!err.empty() && err.find('\n') == err.size() - 1);
        FUZZ_CHECK(err.compare(0, gProgramName.size() + 2, gProgramName + ": ") == 0);
        FUZZ_CHECK(keyRejected || gKeyHex != TheFixedKey().publicHex);
        return 0;
    }
    FUZZ_CHECK(status == 0 && err.empty());
    FUZZ_CHECK(answer.size() > kOk.size() &&
               answer.compare(answer.size() - kOk.size(), kOk.size(), kOk) == 0);
    const std::string message = answer.substr(0, answer.size() - kOk.size());
    FUZZ_CHECK(CheckMessageLayout(message, gKeyId));
    if (gKeyHex == TheFixedKey().publicHex) {
        FUZZ_CHECK(OpenMessageText(message, TheFixedKey().privateKey) == PaddedText(fields.at("data")));
    }
    return 0;
}
