#include "keygen/after_making.h"

#include "keygen/fingerprint.h"
#include "posix/path_parts.h"

namespace {

const std::string kPemSuffix = ".pem";

// A word the shell takes as it is.
std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "alice.pem" gives "alice.key"; any other name gets ".key" added.
std::string KeyFileName(const std::string& privateKeyFile) {
    std::string name = BaseName(privateKeyFile);
    if (name.size() > kPemSuffix.size() &&
        name.compare(name.size() - kPemSuffix.size(), kPemSuffix.size(), kPemSuffix) == 0)
        name.resize(name.size() - kPemSuffix.size());
    return name + ".key";
}

}  // namespace

std::string AfterMakingHints(const std::string& programName, const std::string& privateKeyFile,
                             const std::optional<std::string>& keyId, const std::string& subjectPublicKeyInfo,
                             bool keyLineOnTerminal) {
    const std::string idOption = keyId ? " -i " + ShellQuoted(*keyId) : "";
    const std::string saving =
        "Senders need the key line as a key file. To save it as one:\n"
        "    " +
        BaseName(programName) + " -y " + ShellQuoted(privateKeyFile) + idOption + " > " +
        ShellQuoted(KeyFileName(privateKeyFile)) + "\n";
    return "The private key is in " + ShellQuoted(privateKeyFile) +
           ". Keep it secret: it alone opens the messages written for this key.\n" +
           (keyLineOnTerminal ? saving : "") +
           "SHA-256 fingerprint of the key: " + Fingerprint(subjectPublicKeyInfo) + "\n";
}
