/*
 * Scans the arguments, runs the chosen action and turns the exceptions it catches into one line on
 * standard error and status 1. Making a key goes from the passphrase through the pending file and
 * the generation to Write, and then prints the public line. Showing a key reads an existing file
 * and prints the same form of line. Both build that line with PublicKeyLine and send it through
 * PrintLine, whose result decides the exit status.
 */
#include "keygen/run_keygen.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/filters.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "common/build_config.h"
#include "keyfile/encrypted_private_key.h"
#include "keyfile/passphrase.h"
#include "keyfile/pem_block.h"
#include "keyfile/rsa_key_file.h"
#include "keygen/after_making.h"
#include "keygen/kernel_random.h"
#include "keygen/key_pair.h"
#include "keygen/keygen_options.h"
#include "keygen/new_passphrase.h"
#include "keygen/pending_key_file.h"
#include "keygen/public_key_line.h"
#include "keyline/key_line.h"
#include "posix/write_all.h"

namespace {

const char kVersion[] = "scrivlet-keygen " SCRIVLET_VERSION "\n";

int Fail(const std::string& programName, const std::string& line) {
    std::cerr << programName << ": " << line << std::endl;
    return 1;
}

bool PrintLine(const std::string& programName, const std::string& keyText) {
    const std::string line = keyText + "\n";
    // Written straight to the descriptor, past std::cout, so that the error number of a failed
    // write is at hand.
    if (const int error = WriteAll(STDOUT_FILENO, line.data(), line.size())) {
        Fail(programName,
             std::string("cannot write the key line to standard output: ") + std::strerror(error));
        return false;
    }
    return true;
}

// A null `passphrase` gives the unencrypted form. Otherwise only the encrypted DER passes through
// a plain string.
CryptoPP::SecByteBlock PrivateKeyPem(const KeyPair& pair, const CryptoPP::SecByteBlock* passphrase,
                                     CryptoPP::RandomNumberGenerator& random) {
    if (passphrase == nullptr) return Pem("PRIVATE KEY", pair.privateKeyInfo, pair.privateKeyInfo.size());
    const std::string der = EncryptPrivateKeyInfo(pair.privateKeyInfo, *passphrase, random);
    return Pem("ENCRYPTED PRIVATE KEY", reinterpret_cast<const CryptoPP::byte*>(der.data()), der.size());
}

// The cheap refusals come first: an existing file before the passphrase is asked for, and a file
// that cannot be created before the long generation. The pending file is made only after the
// prompts, so none lies in the folder while the terminal waits for an answer.
int Make(const std::string& programName, const KeygenOptions& options) {
    KernelRandom random;
    RefuseExistingKeyFile(options.privateKeyFile);
    CryptoPP::SecByteBlock passphrase;
    if (options.protect) passphrase = NewPassphrase(options.privateKeyFile, options.passphraseFile);
    PendingKeyFile file(options.privateKeyFile);
    const KeyPair pair = GenerateKeyPair(random, options.bits);
    file.Write(PrivateKeyPem(pair, options.protect ? &passphrase : nullptr, random));
    if (!PrintLine(programName, PublicKeyLine(pair.subjectPublicKeyInfo, options.keyId))) return 1;
    // Until this call every way out, by return or by exception, destroys `file` and with it the
    // linked key file. Keep therefore waits for the public line: a private key whose line could
    // not be printed is not left behind.
    file.Keep();
    // The hints go to standard error, and only when a terminal is there, so standard output holds
    // nothing but the key line.
    if (isatty(STDERR_FILENO)) {
        std::cerr << AfterMakingHints(programName, options.privateKeyFile, options.keyId,
                                      pair.subjectPublicKeyInfo, isatty(STDOUT_FILENO) == 1)
                  << std::flush;
    }
    return 0;
}

int Show(const std::string& programName, const KeygenOptions& options) {
    const CryptoPP::RSA::PublicKey key =
        ReadPublicHalf(options.keyFileShown, PassphraseSource{options.passphraseFile});
    std::string subjectPublicKeyInfo;
    CryptoPP::StringSink der(subjectPublicKeyInfo);
    // Encoding the public half again gives the same SubjectPublicKeyInfo form, whatever kind of
    // key file it was read from.
    key.DEREncode(der);
    const std::string keyText = PublicKeyLine(subjectPublicKeyInfo, options.keyId);
    // The writer and the drop refuse a key file whose line they cannot read
    // whole, so such a line is refused here, as a size too large for -b is.
    if (keyText.size() > kLongestKeyLine)
        return Fail(programName, KeyLineTooLong(key.GetModulus().BitCount(), keyText.size(), options.keyId));
    return PrintLine(programName, keyText) ? 0 : 1;
}

int Run(const std::string& programName, const KeygenOptions& options) {
    switch (options.action) {
        case KeygenAction::kHelp:
            std::cout << KeygenUsage(programName) << std::flush;
            // The flush above forces the write, so a failure, such as a full disk, already shows
            // in the stream's state here.
            return std::cout ? 0 : 1;
        case KeygenAction::kVersion:
            std::cout << kVersion << std::flush;
            return std::cout ? 0 : 1;
        case KeygenAction::kShow:
            return Show(programName, options);
        case KeygenAction::kMake:
            break;
    }
    return Make(programName, options);
}

}  // namespace

int RunKeygen(const std::string& programName, const std::vector<std::string>& arguments) {
    const auto scanned = ScanKeygenOptions(arguments);
    if (const auto* error = std::get_if<OptionError>(&scanned)) {
        Fail(programName, error->line);
        if (error->showUsage) std::cerr << KeygenUsage(programName) << std::flush;
        return 1;
    }
    // Unwinding destroys the PendingKeyFile in Make before a handler below runs, so its files are
    // removed before the line is shown.
    try {
        return Run(programName, std::get<KeygenOptions>(scanned));
    } catch (const KernelRandomError& error) {
        return Fail(programName, std::string("cannot draw random bytes from the kernel: ") + error.what());
    } catch (const KeyFileError& error) {
        return Fail(programName, error.what());
    } catch (const KeyFileProblem& problem) {
        return Fail(programName, problem.what());
    } catch (const PassphraseProblem& problem) {
        return Fail(programName, problem.what());
    } catch (const CryptoPP::Exception& error) {
        return Fail(programName, std::string("key generation failed: ") + error.what());
    }
}
