#include "open/private_key_file.h"

#include <cryptopp/queue.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>

#include "common/globals.h"
#include "crypt/key_limits.h"
#include "open/pem_block.h"

namespace {

using namespace CryptoPP;

const std::streamsize kMostBytesRead = std::streamsize{1} << 20;

enum class KeyKind { kPrivate, kPublic, kNone };

bool Decodes(const std::string& der, const std::function<void(BufferedTransformation&)>& decode) {
    try {
        ByteQueue queue;
        queue.Put(reinterpret_cast<const byte*>(der.data()), der.size());
        queue.MessageEnd();
        decode(queue);
        return queue.IsEmpty();
    } catch (const Exception&) {
        return false;
    }
}

// PKCS #8 first, then PKCS #1.
bool DecodePrivateKey(const std::string& der, RSA::PrivateKey& key) {
    return Decodes(der, [&key](BufferedTransformation& in) { key.Load(in); }) ||
           Decodes(der, [&key](BufferedTransformation& in) { key.BERDecodePrivateKey(in, false, 0); });
}

bool DecodesAsPublicKey(const std::string& der) {
    RSA::PublicKey key;
    return Decodes(der, [&key](BufferedTransformation& in) { key.Load(in); }) ||
           Decodes(der, [&key](BufferedTransformation& in) { key.BERDecodePublicKey(in, false, 0); });
}

void Report(const std::string& line) {
    std::cerr << gProgramName << ": " << line << std::endl;
}

bool ReadFirstMebibyte(const STLString& fileName, std::string& bytes) {
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        const char* reason = std::strerror(errno);
        Report("Failed to open file '" + fileName + "': " + reason);
        return false;
    }
    bytes.resize(static_cast<size_t>(kMostBytesRead));
    errno = 0;
    file.read(&bytes[0], kMostBytesRead);
    if (file.bad() || (file.fail() && !file.eof())) {
        const char* reason = std::strerror(errno);
        Report("Failed to read file '" + fileName + "': " + reason);
        return false;
    }
    bytes.resize(static_cast<size_t>(file.gcount()));
    return true;
}

bool IsEncrypted(const PemBlock& pem) {
    return pem.label == "ENCRYPTED PRIVATE KEY" || pem.encryptedHeader;
}

bool IsPublic(const PemBlock& pem) {
    return pem.label == "PUBLIC KEY" || pem.label == "RSA PUBLIC KEY";
}

bool CheckKey(const STLString& fileName, const RSA::PrivateKey& key) {
    const unsigned bits = key.GetModulus().BitCount();
    if (bits > kLargestModulusBits) {
        Report("the private key in '" + fileName + "' has " + std::to_string(bits) + " bits, more than " +
               std::to_string(kLargestModulusBits));
        return false;
    }
    if (!key.Validate(NullRNG(), 1)) {
        Report("the private key in '" + fileName + "' is damaged: its numbers do not make an RSA key");
        return false;
    }
    return true;
}

}  // namespace

bool ReadPrivateKeyFile(const STLString& fileName, RSA::PrivateKey& key) {
    std::string bytes;
    if (!ReadFirstMebibyte(fileName, bytes)) return false;
    PemBlock pem;
    const bool isPem = FindPemBlock(bytes, pem);
    if (isPem && IsEncrypted(pem)) {
        Report("the private key in '" + fileName +
               "' is encrypted; decrypt it first with: openssl pkey -in '" + fileName + "' -out plain.pem");
        return false;
    }
    const std::string& der = isPem ? pem.der : bytes;
    if (DecodePrivateKey(der, key)) return CheckKey(fileName, key);
    if ((isPem && IsPublic(pem)) || DecodesAsPublicKey(der)) {
        Report("'" + fileName + "' holds a public key; opening a message needs the private key");
        return false;
    }
    Report("'" + fileName + "' holds no RSA private key (PEM or DER)");
    return false;
}
