/*
 * Loads the drop's secret from the state folder, making it when the file does not exist, and reads
 * the file with its own loop. LoadWorkSecret checks the folder, calls ReadSecret, and on ENOENT
 * calls MakeSecret and reads again, so drops that start together end with the same bytes. Errors
 * travel as errno values and become text for the keeper at the end.
 */
#include "drop/work_secret.h"

#include <cryptopp/osrng.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drop/state_folder.h"
#include "posix/descriptor.h"
#include "posix/pending_file.h"

namespace {

bool Fault(const std::string& what, const std::string& path, int error, std::string& reason) {
    reason = "cannot " + what + " '" + path + "': " + std::strerror(error);
    return false;
}

// Reads exactly the secret's bytes; ENOENT when there is no file.
int ReadSecret(const std::string& path, std::string& secret) {
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, so the secret is not
    // taken from elsewhere.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen()) return errno;
    // One byte of room beyond the secret: a longer file fills all 33 and is told apart from one of
    // exactly 32.
    char bytes[kWorkSecretBytes + 1];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = read(file.get(), bytes + got, sizeof bytes - got);
        // A read interrupted by a signal is repeated; a short read just goes round again until the
        // end of the file or a full buffer.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // EILSEQ serves as the mark for a wrong length, which LoadWorkSecret words itself instead of
    // using strerror.
    if (got != kWorkSecretBytes) return EILSEQ;
    secret.assign(bytes, got);
    return 0;
}

// 0, EEXIST when another drop made it first, or the error.
int MakeSecret(const std::string& path) {
    CryptoPP::byte bytes[kWorkSecretBytes];
    CryptoPP::OS_GenerateRandomBlock(false, bytes, sizeof bytes);
    PendingFile file(path + ".new", PendingFile::Naming::kAnonymous);
    int error = file.CreateError();
    if (error == 0) error = file.Finish(bytes, sizeof bytes);
    // The name is given only to a finished file, and an existing one is kept, with EEXIST as the
    // result.
    if (error == 0) error = file.LinkTo(path);
    if (error == 0) file.Keep();
    return error;
}

}  // namespace

bool LoadWorkSecret(const std::string& stateDir, std::string& secret, std::string& reason) {
    reason = SharedFolderFault(stateDir);
    if (!reason.empty()) return false;
    const std::string path = stateDir + "/work-secret";
    int error = ReadSecret(path, secret);
    if (error == ENOENT) {
        error = MakeSecret(path);
        // After EEXIST the second read fetches the secret that was linked first, not the bytes
        // made here.
        if (error != 0 && error != EEXIST) return Fault("make", path, error, reason);
        error = ReadSecret(path, secret);
    }
    // A file of the wrong length is reported and left as it is, not made anew.
    if (error == EILSEQ) {
        reason = "'" + path + "' is not " + std::to_string(kWorkSecretBytes) + " bytes long";
        return false;
    }
    return error == 0 || Fault("read", path, error, reason);
}
