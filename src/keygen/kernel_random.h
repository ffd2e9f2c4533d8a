// Random bytes from the kernel's generator through getrandom(2), for key
// generation: no file path, so nothing mounted over /dev/urandom can stand
// in for it. getrandom blocks only until the generator is first seeded.
#pragma once

#include <cryptopp/cryptlib.h>

#include <stdexcept>
#include <string>

// The kernel gave no random bytes; what() is the reason, in words.
class KernelRandomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KernelRandom : public CryptoPP::RandomNumberGenerator {
public:
    // Fills `output`; throws KernelRandomError when the call fails.
    void GenerateBlock(CryptoPP::byte* output, size_t size) override;
    std::string AlgorithmName() const override { return "getrandom"; }
};
