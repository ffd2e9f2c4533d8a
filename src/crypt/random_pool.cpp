#include "crypt/random_pool.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

const unsigned int kSeedSize = 32;

void AddFourBytes(CryptoPP::RandomPool& pool, uint32_t value) {
    CryptoPP::byte bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    pool.IncorporateEntropy(bytes, sizeof bytes);
}

}  // namespace

std::unique_ptr<CryptoPP::AutoSeededRandomPool> CreateRandomPool() {
    auto pool = std::make_unique<CryptoPP::AutoSeededRandomPool>(false, kSeedSize);
    AddClockEntropy(*pool);
    return pool;
}

void AddClockEntropy(CryptoPP::RandomPool& pool) {
    const pid_t pid = getpid();
    const std::time_t now = std::time(nullptr);
    const std::clock_t used = std::clock();
    AddFourBytes(pool, static_cast<uint32_t>(now));
    AddFourBytes(pool, static_cast<uint32_t>(pid));
    AddFourBytes(pool, static_cast<uint32_t>(used));
}
