// Random bytes straight from the system's non-blocking random device, for
// key generation. Every failure of the device is an exception that names it.
#pragma once

#include <cryptopp/cryptlib.h>

#include <stdexcept>
#include <string>

// The device cannot be opened or read, or it ended. what() is the reason, in
// words, without the device's name.
class RandomDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DeviceRandom : public CryptoPP::RandomNumberGenerator {
public:
    static const char kPath[];

    // Opens the device; throws RandomDeviceError when it cannot.
    DeviceRandom();
    ~DeviceRandom() override;
    DeviceRandom(const DeviceRandom&) = delete;
    DeviceRandom& operator=(const DeviceRandom&) = delete;

    // Fills `output` from the device; throws RandomDeviceError when the
    // device fails or ends before `size` bytes.
    void GenerateBlock(CryptoPP::byte* output, size_t size) override;
    std::string AlgorithmName() const override { return kPath; }

private:
    int fd_;
};
