// Runs the built program as a separate process, the way a shell or a web
// server would: chosen argv[0], exact environment, a file on standard input.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ProcessRun {
    std::string argv0 = "scrivlet";
    std::vector<std::string> args;
    std::vector<std::string> env;  // NAME=VALUE; nothing else is passed
    std::string stdinText;
    std::string stdinPath;   // used instead of stdinText when set
    std::string stdoutPath;  // used instead of capturing when set
    std::string workDir;
};

ProcessResult RunProgram(const std::string& binary, const ProcessRun& run);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The permission bits of the file at `path`; throws when there is none.
mode_t ModeOf(const std::string& path);

// A fresh empty folder below TMPDIR, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Every name in the folder, sorted: what a step left behind shows here.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};
