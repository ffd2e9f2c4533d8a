// The writer's random generator: a pool seeded with 32 bytes from the system's
// non-blocking random device, with the clock and process ID stirred in.
#pragma once

#include <cryptopp/randpool.h>

#include <memory>

// Throws the library's OS_RNG_Err when the random device cannot be opened or
// does not deliver the 32 seed bytes, an early end of the device included,
// and the library's Exception when /dev/urandom is not the system's random
// device (character device 1, 9).
std::unique_ptr<CryptoPP::RandomPool> CreateRandomPool();

// Mixes the calendar time, the process ID and the processor time used so far
// into the pool, 4 bytes each in the machine's byte order.
void AddClockEntropy(CryptoPP::RandomPool& pool);
