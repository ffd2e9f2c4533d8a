#include "keyfile/pem_block.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/queue.h>

namespace {

const std::string kBegin = "-----BEGIN ";
const std::string kEnd = "-----END ";
const std::string kDashes = "-----";
const int kLineLength = 64;

// The label of a boundary line that starts at `at` with `opening`, or false.
bool BoundaryLabel(const std::string& text, size_t at, const std::string& opening, std::string& label,
                   size_t& lineEnd) {
    if (text.compare(at, opening.size(), opening) != 0) return false;
    lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string line = text.substr(at, lineEnd - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.size() < opening.size() + kDashes.size() ||
        line.compare(line.size() - kDashes.size(), kDashes.size(), kDashes) != 0)
        return false;
    label = line.substr(opening.size(), line.size() - opening.size() - kDashes.size());
    return true;
}

void Put(CryptoPP::ByteQueue& queue, const std::string& text) {
    queue.Put(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
}

}  // namespace

bool FindPemBlock(const std::string& text, PemBlock& block) {
    size_t lineEnd = 0;
    size_t at = 0;
    for (;; at = lineEnd + 1) {
        if (at >= text.size()) return false;
        if (BoundaryLabel(text, at, kBegin, block.label, lineEnd)) break;
        lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) return false;
    }
    std::string body;
    for (at = lineEnd + 1; at < text.size(); at = lineEnd + 1) {
        std::string endLabel;
        if (BoundaryLabel(text, at, kEnd, endLabel, lineEnd)) {
            if (endLabel != block.label) return false;
            CryptoPP::StringSource(body, true,
                                   new CryptoPP::Base64Decoder(new CryptoPP::StringSink(block.der)));
            return true;
        }
        lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::string line = text.substr(at, lineEnd - at);
        if (line.find(':') != std::string::npos) {
            if (line.rfind("Proc-Type:", 0) == 0 && line.find("ENCRYPTED") != std::string::npos)
                block.encryptedHeader = true;
        } else {
            body += line;
        }
    }
    return false;
}

CryptoPP::SecByteBlock Pem(const std::string& label, const CryptoPP::byte* der, size_t size) {
    CryptoPP::ByteQueue pem;
    Put(pem, kBegin + label + kDashes + "\n");
    CryptoPP::ArraySource(der, size, true,
                          new CryptoPP::Base64Encoder(new CryptoPP::Redirector(pem), true, kLineLength));
    Put(pem, kEnd + label + kDashes + "\n");
    CryptoPP::SecByteBlock bytes(pem.MaxRetrievable());
    pem.Get(bytes, bytes.size());
    return bytes;
}
