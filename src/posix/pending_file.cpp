#include "posix/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "posix/write_all.h"

namespace {

int Create(std::string& name, PendingFile::Naming naming) {
    if (naming == PendingFile::Naming::kFresh) return mkostemp(&name[0], O_CLOEXEC);
    return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

}  // namespace

PendingFile::PendingFile(std::string name, Naming naming, OnSignal onSignal) : name_(std::move(name)) {
    const bool removedOnSignal = onSignal == OnSignal::kRemove;
    const EndingSignalsHeld held(removedOnSignal);
    const int fd = Create(name_, naming);
    if (fd < 0) {
        createError_ = errno;
        return;
    }
    file_ = Descriptor(fd);
    pendingExists_ = true;
    if (!removedOnSignal) return;
    removal_.emplace();
    removal_->Note(RemovalOnSignal::kPending, name_.c_str());
}

PendingFile::~PendingFile() {
    file_.Close();
    const EndingSignalsHeld held(removal_.has_value());
    if (pendingExists_) unlink(name_.c_str());
    if (!linkedKept_) unlink(linked_.c_str());
    removal_.reset();
}

int PendingFile::Finish(const void* data, size_t size) {
    if (const int error = WriteAll(file_.get(), data, size)) return error;
    if (fsync(file_.get()) != 0) return errno;
    return file_.Close();
}

int PendingFile::LinkTo(const std::string& target) {
    const EndingSignalsHeld held(removal_.has_value());
    if (link(name_.c_str(), target.c_str()) != 0) return errno;
    linked_ = target;
    linkedKept_ = false;
    if (removal_) {
        removal_->Note(RemovalOnSignal::kLinked, linked_.c_str());
        removal_->Note(RemovalOnSignal::kPending, nullptr);
    }
    unlink(name_.c_str());
    pendingExists_ = false;
    return 0;
}

void PendingFile::Keep() {
    const EndingSignalsHeld held(removal_.has_value());
    if (removal_) removal_->Note(RemovalOnSignal::kLinked, nullptr);
    linkedKept_ = true;
}

int PendingFile::RenameTo(const std::string& target) {
    const EndingSignalsHeld held(removal_.has_value());
    if (rename(name_.c_str(), target.c_str()) != 0) return errno;
    if (removal_) removal_->Note(RemovalOnSignal::kPending, nullptr);
    pendingExists_ = false;
    return 0;
}
