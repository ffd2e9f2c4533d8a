/*
 * Turns the error numbers of PendingFile into KeyFileError lines that name the path the user gave,
 * not the temporary one. The constructor checks the path and creates the pending file, Write fills
 * and links it, and Keep must follow for the key file to stay.
 */
#include "keygen/pending_key_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "posix/path_parts.h"

namespace {

KeyFileError Failure(const std::string& what, const std::string& path, int error) {
    return KeyFileError("cannot " + what + " private key file '" + path + "': " + std::strerror(error));
}

// The pending file's name, for a key file that can be made at `path`.
std::string PendingName(const std::string& path) {
    RefuseExistingKeyFile(path);
    if (path.empty() || path.back() == '/') throw Failure("create", path, path.empty() ? ENOENT : EISDIR);
    return Folder(path) + "/.scrivlet-keygen-XXXXXX";
}

}  // namespace

void RefuseExistingKeyFile(const std::string& path) {
    struct stat existing {};
    // lstat does not follow links, so a dangling symbolic link counts as existing too.
    if (lstat(path.c_str(), &existing) == 0) throw Failure("create", path, EEXIST);
}

// PendingName runs while file_ is being initialised, so a refused path throws before a pending
// file is created.
PendingKeyFile::PendingKeyFile(const std::string& path)
    : path_(path), file_(PendingName(path), PendingFile::Naming::kFresh, PendingFile::OnSignal::kRemove) {
    if (const int error = file_.CreateError()) throw Failure("create", path_, error);
}

void PendingKeyFile::Write(const CryptoPP::SecByteBlock& bytes) {
    if (const int error = file_.Finish(bytes, bytes.size())) throw Failure("write", path_, error);
    if (const int error = file_.LinkTo(path_)) throw Failure("create", path_, error);
}
