// Any bytes as a key file, PEM or DER: the reader of protected PKCS #8 keys
// either leaves them to the other readers, refuses them with its one-line
// reason, or returns parameters whose key derivation stays within the bounds
// of kdf_limits.h. Nothing derives a key here, so the run stays fast.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "keyfile/encrypted_private_key.h"
#include "keyfile/kdf_limits.h"
#include "keyfile/pem_block.h"

namespace {

void CheckBounded(const EncryptedPrivateKey& key) {
    if (key.derivation == KeyDerivation::kScrypt) {
        FUZZ_CHECK(key.cost >= 2 && (key.cost & (key.cost - 1)) == 0);
        FUZZ_CHECK(128 * key.blockSize * (key.cost + key.parallelism) <= kMostScryptMemoryBytes);
        FUZZ_CHECK(key.cost * key.blockSize * key.parallelism <= kMostScryptWork);
    } else {
        FUZZ_CHECK(key.iterations >= 1 && key.iterations <= kMostPbkdf2Iterations);
    }
    FUZZ_CHECK(key.salt.size() <= kLongestSalt);
    FUZZ_CHECK(key.keyLength == 16 || key.keyLength == 24 || key.keyLength == 32);
    FUZZ_CHECK(key.iv.size() == 16);
    FUZZ_CHECK(!key.ciphertext.empty() && key.ciphertext.size() % 16 == 0);
}

void Read(const std::string& der) {
    try {
        if (const auto key = ReadEncryptedPrivateKeyInfo(der)) CheckBounded(*key);
    } catch (const KeyProtectionProblem& problem) {
        FUZZ_CHECK(std::string(problem.what()).find('\n') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Read(bytes);
    PemBlock pem;
    if (FindPemBlock(bytes, pem)) Read(pem.der);
    return 0;
}
