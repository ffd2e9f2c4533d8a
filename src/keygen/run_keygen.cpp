#include "keygen/run_keygen.h"

#include <cryptopp/cryptlib.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "keygen/device_random.h"
#include "keygen/key_pair.h"
#include "keygen/key_text.h"
#include "keygen/keygen_options.h"
#include "keygen/pem.h"
#include "keygen/private_key_file.h"
#include "keygen/write_all.h"

namespace {

int Fail(const std::string& programName, const std::string& line) {
    std::cerr << programName << ": " << line << std::endl;
    return 1;
}

// A key text too long for the writer's key file still works in its web form,
// so it is made, with a word of warning.
void WarnWhenTooLongForKeyFile(const std::string& programName, const std::string& keyText) {
    if (keyText.size() <= kKeyFileLineLimit) return;
    std::cerr << programName << ": warning: the key text is " << keyText.size()
              << " characters long; scrivlet reads only the first " << kKeyFileLineLimit
              << " of a key file, so this key works only through its web form" << std::endl;
}

int Generate(const std::string& programName, const KeygenOptions& options) {
    DeviceRandom random;
    PendingKeyFile file(options.privateKeyFile);
    const KeyPair pair = GenerateKeyPair(random, options.bits);
    file.Write(PemPrivateKey(pair.privateKeyInfo));
    const std::string keyText = KeyText(pair.subjectPublicKeyInfo, options.keyId);
    const std::string line = keyText + "\n";
    if (const int error = WriteAll(STDOUT_FILENO, line.data(), line.size())) {
        return Fail(programName,
                    std::string("cannot write the key text to standard output: ") + std::strerror(error));
    }
    WarnWhenTooLongForKeyFile(programName, keyText);
    file.Keep();
    return 0;
}

}  // namespace

int RunKeygen(const std::string& programName, const std::vector<std::string>& arguments) {
    const auto scanned = ScanKeygenOptions(arguments);
    if (const auto* error = std::get_if<OptionError>(&scanned)) {
        Fail(programName, error->line);
        if (error->showUsage) std::cerr << KeygenUsage(programName) << std::flush;
        return 1;
    }
    try {
        return Generate(programName, std::get<KeygenOptions>(scanned));
    } catch (const RandomDeviceError& error) {
        return Fail(programName, std::string("cannot read the random device ") + DeviceRandom::kPath + ": " +
                                     error.what());
    } catch (const KeyFileError& error) {
        return Fail(programName, error.what());
    } catch (const CryptoPP::Exception& error) {
        return Fail(programName, std::string("key generation failed: ") + error.what());
    }
}
