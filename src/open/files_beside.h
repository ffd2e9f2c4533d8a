// The files of a message saved with --to, in a folder beside its text:
// "20261216T020404Z-0001-files" beside "20261216T020404Z-0001.txt", made new
// with mode 0700. Each file is named by output/safe_file_name.h, never by
// the sender's name as it is, so that no name puts a file outside the
// folder; a name taken already gets a number ("report-2.pdf"). Each file is
// mode 0600 and appears whole or not at all, and a message's text and files
// are kept together or not at all: until Keep, the destructor removes the
// files, their folder and the text.
#pragma once

#include <string>
#include <vector>

#include "mime/mime_container.h"

class FilesBeside {
public:
    // `textPath`: the saved text, "FOLDER/NAME.txt".
    explicit FilesBeside(std::string textPath);
    ~FilesBeside();
    FilesBeside(const FilesBeside&) = delete;
    FilesBeside& operator=(const FilesBeside&) = delete;

    // Saves every file; `paths` gets their paths, in order. Returns 0, or the
    // errno value of the failed step.
    int Save(const std::vector<ContainedFile>& files, std::vector<std::string>& paths);
    void Keep() { kept_ = true; }

private:
    int SaveOne(const ContainedFile& file, size_t number, std::string& path);

    std::string textPath_;
    std::string folder_;
    bool folderMade_ = false;
    std::vector<std::string> saved_;
    bool kept_ = false;
};
