/*
 * Runs a program with its standard streams tied to files and hands back its status and output,
 * next to small file helpers for tests. RunProgram keeps the stream files in a TempDir of its own,
 * forks, redirects in the child and reads the files once waitpid has returned. That folder
 * vanishes when RunProgram returns, so the output is copied into the result first.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/scrivlet-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code is used because an exception must not leave a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw std::runtime_error("no file '" + path + "'");
    // The mask strips the file type and keeps the set-ID and sticky bits: 0100644 becomes 0644.
    return status.st_mode & 07777;
}

namespace {

void Redirect(const std::string& path, int flags, int target) {
    const int fd = open(path.c_str(), flags, 0644);
    // This runs in the forked child. A throw could unwind into RunProgram's TempDir and delete the
    // folder the parent still reads.
    if (fd < 0) _exit(126);
    dup2(fd, target);
    close(fd);
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProcessResult RunProgram(const std::string& binary, const ProcessRun& run) {
    TempDir io;
    const std::string inPath = run.stdinPath.empty() ? io / "stdin" : run.stdinPath;
    const std::string outPath = run.stdoutPath.empty() ? io / "stdout" : run.stdoutPath;
    const std::string errPath = io / "stderr";
    if (run.stdinPath.empty()) WriteFile(inPath, run.stdinText);

    std::vector<std::string> argv{run.argv0};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env = run.env;
    // Built before the fork so that the child need not allocate; `argv` and `env` must not change
    // from here on.
    std::vector<char*> argvPointers = CStrings(argv);
    std::vector<char*> envPointers = CStrings(env);

    const pid_t pid = fork();
    if (pid == 0) {
        // No controlling terminal: a program that would ask on one fails at
        // once instead of waiting for the person who runs the tests.
        setsid();
        // The folder changes before the redirects, so relative stream paths and a relative binary
        // are looked up in workDir.
        if (!run.workDir.empty() && chdir(run.workDir.c_str()) != 0) _exit(126);
        Redirect(inPath, O_RDONLY, 0);
        Redirect(outPath, O_WRONLY | O_CREAT | O_TRUNC, 1);
        Redirect(errPath, O_WRONLY | O_CREAT | O_TRUNC, 2);
        execve(binary.c_str(), argvPointers.data(), envPointers.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ProcessResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (run.stdoutPath.empty()) result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}
