/*
 * Loads the secret that keys the challenges' MACs and makes it when the read comes back empty.
 * LoadWorkSecret first refuses a folder others may write, then reads, makes if needed, and reads
 * again, so the file's content is what every caller gets. MakeSecret writes the random bytes in
 * full before giving them their name.
 */
#include "drop/work/work_secret.h"

#include <cryptopp/osrng.h>

#include <cerrno>
#include <cstring>

#include "drop/state/state_file.h"
#include "drop/state/state_folder.h"
#include "posix/pending_file.h"

namespace {

bool Fault(const std::string& what, const std::string& path, int error, std::string& reason) {
    reason = "cannot " + what + " '" + path + "': " + std::strerror(error);
    return false;
}

// 0, EEXIST when another drop made it first, or the error.
int MakeSecret(const std::string& path) {
    CryptoPP::byte bytes[kWorkSecretBytes];
    CryptoPP::OS_GenerateRandomBlock(false, bytes, sizeof bytes);
    PendingFile file(path + ".new", PendingFile::Naming::kAnonymous);
    int error = file.CreateError();
    if (error == 0) error = file.Finish(bytes, sizeof bytes);
    // Linking comes after Finish, so the name never stands for a half-written secret, and a name
    // already taken gives EEXIST instead of being replaced.
    if (error == 0) error = file.LinkTo(path);
    if (error == 0) file.Keep();
    return error;
}

}  // namespace

bool LoadWorkSecret(const std::string& stateDir, std::string& secret, std::string& reason) {
    reason = SharedFolderFault(stateDir);
    if (!reason.empty()) return false;
    const std::string path = stateDir + "/work-secret";
    // A byte past the secret's size tells a longer file from the secret.
    std::string text;
    if (ReadStateFile(path, kWorkSecretBytes + 1, text, reason) != 0) return false;
    if (text.empty()) {
        const int error = MakeSecret(path);
        // EEXIST is no fault: the other drop's secret is read below, and the bytes made here are
        // not used.
        if (error != 0 && error != EEXIST) return Fault("make", path, error, reason);
        if (ReadStateFile(path, kWorkSecretBytes + 1, text, reason) != 0) return false;
    }
    // An existing file that is empty also ends here: linking finds the name taken, the second read
    // is empty again, and 0 is not 32.
    if (text.size() != kWorkSecretBytes) {
        reason = "'" + path + "' is not " + std::to_string(kWorkSecretBytes) + " bytes long";
        return false;
    }
    // Assigned only after all checks, so on a fault the caller's `secret` is unchanged.
    secret = text;
    return true;
}
