#include "keyfile/rsa_key_file.h"

#include <cryptopp/queue.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

#include "crypt/key_limits.h"
#include "keyfile/encrypted_private_key.h"
#include "keyfile/passphrase.h"
#include "keyfile/pem_block.h"

namespace {

using namespace CryptoPP;

const std::streamsize kMostBytesRead = std::streamsize{1} << 20;

[[noreturn]] void Refuse(const std::string& line) {
    throw KeyFileProblem(line);
}

std::string Quoted(const std::string& fileName) {
    return "'" + fileName + "'";
}

bool Decodes(const byte* der, size_t size, const std::function<void(BufferedTransformation&)>& decode) {
    try {
        ByteQueue queue;
        queue.Put(der, size);
        queue.MessageEnd();
        decode(queue);
        return queue.IsEmpty();
    } catch (const Exception&) {
        return false;
    }
}

bool Decodes(const std::string& der, const std::function<void(BufferedTransformation&)>& decode) {
    return Decodes(reinterpret_cast<const byte*>(der.data()), der.size(), decode);
}

// PKCS #8 first, then PKCS #1.
bool DecodePrivateKey(const byte* der, size_t size, RSA::PrivateKey& key) {
    return Decodes(der, size, [&key](BufferedTransformation& in) { key.Load(in); }) ||
           Decodes(der, size, [&key](BufferedTransformation& in) { key.BERDecodePrivateKey(in, false, 0); });
}

// SubjectPublicKeyInfo first, then PKCS #1.
bool DecodePublicKey(const std::string& der, RSA::PublicKey& key) {
    return Decodes(der, [&key](BufferedTransformation& in) { key.Load(in); }) ||
           Decodes(der, [&key](BufferedTransformation& in) { key.BERDecodePublicKey(in, false, 0); });
}

std::string ReadFirstMebibyte(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) Refuse("Failed to open file " + Quoted(fileName) + ": " + std::strerror(errno));
    std::string bytes(static_cast<size_t>(kMostBytesRead), '\0');
    errno = 0;
    file.read(&bytes[0], kMostBytesRead);
    if (file.bad() || (file.fail() && !file.eof()))
        Refuse("Failed to read file " + Quoted(fileName) + ": " + std::strerror(errno));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

SecByteBlock Passphrase(const std::string& fileName, const PassphraseSource& source) {
    try {
        if (!source.file.empty()) return ReadPassphraseFile(source.file);
        return AskPassphrase("Passphrase for " + Quoted(fileName) + ": ",
                             "the private key in " + Quoted(fileName) +
                                 " is protected by a passphrase and there is no terminal to ask for it; "
                                 "give it with --passphrase-file FILE");
    } catch (const PassphraseProblem& problem) {
        Refuse(problem.what());
    }
}

// The key file's bytes as DER: the PEM block's content when there is one,
// else the bytes themselves. A protected key comes back decrypted.
struct KeyDer {
    bool isPem = false;
    std::string label;
    std::string der;
    SecByteBlock decrypted;
    bool wasProtected = false;
};

KeyDer ReadKeyDer(const std::string& fileName, const PassphraseSource& source) {
    KeyDer key;
    const std::string bytes = ReadFirstMebibyte(fileName);
    PemBlock pem;
    key.isPem = FindPemBlock(bytes, pem);
    key.label = pem.label;
    key.der = key.isPem ? pem.der : bytes;
    if (key.isPem && pem.encryptedHeader) {
        Refuse("the private key in " + Quoted(fileName) +
               " is encrypted in OpenSSL's traditional form, which is not read here; convert it with: "
               "openssl pkcs8 -topk8 -v2 aes-256-cbc -in " +
               Quoted(fileName) + " -out new.pem");
    }
    std::optional<EncryptedPrivateKey> encrypted;
    try {
        encrypted = ReadEncryptedPrivateKeyInfo(key.der);
    } catch (const KeyProtectionProblem& problem) {
        Refuse("the private key in " + Quoted(fileName) + " " + problem.what());
    }
    if (!encrypted) {
        if (key.isPem && key.label == "ENCRYPTED PRIVATE KEY")
            Refuse("the private key in " + Quoted(fileName) + " is damaged: it cannot be read");
        return key;
    }
    const SecByteBlock passphrase = Passphrase(fileName, source);
    try {
        key.decrypted = DecryptPrivateKeyInfo(*encrypted, passphrase);
    } catch (const WrongPassphrase&) {
        // Named as scrivlet-keygen names it: an empty line is no passphrase
        // at all, unless the key was protected by one.
        if (passphrase.empty() && !source.file.empty())
            Refuse("the passphrase in " + Quoted(source.file) + " is empty");
        Refuse("wrong passphrase for the private key in " + Quoted(fileName));
    }
    key.wasProtected = true;
    return key;
}

bool DecodePrivate(const KeyDer& key, RSA::PrivateKey& privateKey) {
    if (key.wasProtected) return DecodePrivateKey(key.decrypted, key.decrypted.size(), privateKey);
    return DecodePrivateKey(reinterpret_cast<const byte*>(key.der.data()), key.der.size(), privateKey);
}

void CheckPrivateKey(const std::string& fileName, const RSA::PrivateKey& key) {
    const unsigned bits = key.GetModulus().BitCount();
    if (bits > kLargestModulusBits) {
        Refuse("the private key in " + Quoted(fileName) + " has " + std::to_string(bits) +
               " bits, more than " + std::to_string(kLargestModulusBits));
    }
    if (!key.Validate(NullRNG(), 1))
        Refuse("the private key in " + Quoted(fileName) + " is damaged: its numbers do not make an RSA key");
}

bool IsPublicLabel(const std::string& label) {
    return label == "PUBLIC KEY" || label == "RSA PUBLIC KEY";
}

}  // namespace

RSA::PrivateKey ReadPrivateKeyFile(const std::string& fileName, const PassphraseSource& passphrase) {
    const KeyDer key = ReadKeyDer(fileName, passphrase);
    RSA::PrivateKey privateKey;
    if (DecodePrivate(key, privateKey)) {
        CheckPrivateKey(fileName, privateKey);
        return privateKey;
    }
    RSA::PublicKey publicKey;
    if ((key.isPem && IsPublicLabel(key.label)) || DecodePublicKey(key.der, publicKey))
        Refuse(Quoted(fileName) + " holds a public key; opening a message needs the private key");
    Refuse(Quoted(fileName) + " holds no RSA private key (PEM or DER)");
}

RSA::PublicKey ReadPublicHalf(const std::string& fileName, const PassphraseSource& passphrase) {
    const KeyDer key = ReadKeyDer(fileName, passphrase);
    RSA::PrivateKey privateKey;
    if (DecodePrivate(key, privateKey)) {
        CheckPrivateKey(fileName, privateKey);
        return RSA::PublicKey(privateKey);
    }
    RSA::PublicKey publicKey;
    if (DecodePublicKey(key.der, publicKey)) {
        const unsigned bits = publicKey.GetModulus().BitCount();
        if (bits > kLargestModulusBits) {
            Refuse("the public key in " + Quoted(fileName) + " has " + std::to_string(bits) +
                   " bits, more than " + std::to_string(kLargestModulusBits));
        }
        return publicKey;
    }
    Refuse(Quoted(fileName) + " holds no RSA key (PEM or DER)");
}
