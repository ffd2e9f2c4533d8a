/*
 * Saves a message's files into a new folder and takes them back unless Keep is called. Save makes
 * the folder, then SaveOne writes each file under a temporary name and links it to its final one.
 * folderMade_ and saved_ record what was made, which is what the destructor goes by. The text at
 * textPath_ is removed without Keep even when Save never ran or had no files.
 */
#include "open/files_beside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "output/safe_file_name.h"
#include "posix/folder_sync.h"
#include "posix/pending_file.h"

namespace {

const char kTextEnding[] = ".txt";
const char kFolderEnding[] = "-files";

std::string FolderBeside(const std::string& textPath) {
    const size_t ending = sizeof kTextEnding - 1;
    // "a.txt" gives "a-files" and "notes" gives "notes-files"; a path that is only ".txt" is not
    // shortened.
    const bool txt =
        textPath.size() > ending && textPath.compare(textPath.size() - ending, ending, kTextEnding) == 0;
    return (txt ? textPath.substr(0, textPath.size() - ending) : textPath) + kFolderEnding;
}

}  // namespace

FilesBeside::FilesBeside(std::string textPath)
    : textPath_(std::move(textPath)), folder_(FolderBeside(textPath_)) {}

FilesBeside::~FilesBeside() {
    if (kept_) return;
    for (const std::string& path : saved_) unlink(path.c_str());
    // rmdir takes only an empty folder, so the files go first. A folder that existed before Save
    // made mkdir fail, left folderMade_ false and stays.
    if (folderMade_) rmdir(folder_.c_str());
    unlink(textPath_.c_str());
}

int FilesBeside::Save(const std::vector<ContainedFile>& files, std::vector<std::string>& paths) {
    paths.clear();
    if (files.empty()) return 0;
    // Made new, so that nothing another user placed there, a link to
    // elsewhere among them, is written through.
    if (mkdir(folder_.c_str(), 0700) != 0) return errno;
    folderMade_ = true;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string path;
        if (const int error = SaveOne(files[i], i + 1, path)) return error;
        paths.push_back(path);
    }
    return SyncFolder(folder_);
}

int FilesBeside::SaveOne(const ContainedFile& file, size_t number, std::string& path) {
    PendingFile pending(folder_ + "/.saving-" + std::to_string(getpid()), PendingFile::Naming::kAnonymous,
                        PendingFile::OnSignal::kRemove);
    if (const int error = pending.CreateError()) return error;
    if (const int error = pending.Finish(file.data.data(), file.data.size())) return error;
    const std::string name = SafeFileName(file.name, number);
    for (unsigned long count = 1;; ++count) {
        path = folder_ + "/" + (count == 1 ? name : NumberedFileName(name, count));
        const int error = pending.LinkTo(path);
        if (error == EEXIST) continue;
        if (error != 0) return error;
        pending.Keep();
        // Recorded only once the link exists, so the destructor never removes a file that had the
        // name before.
        saved_.push_back(path);
        return 0;
    }
}
