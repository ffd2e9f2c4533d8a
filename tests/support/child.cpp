/*
 * Starts a program with chosen input and output ends, captures what it prints and turns its end
 * into one status number. RunChild prepares the descriptors and forks; the child goes straight
 * into ExecChild, while in the parent a second thread feeds input through WritePieces and the
 * calling thread drains output in Collect, then reaps the child in WaitUntil. Both waits share one
 * deadline. A descriptor of -1 means closed or unused, which lets CloseFd run more than once on
 * the same end.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        read = fds[0];
        write = fds[1];
    }
};

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The pointers lead into the given strings, so these must stay alive and unchanged until execve;
// the closing null marks the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void ExecChild(const ChildRun& run, int in, int out, int err) {
    // RunChild ignores SIGPIPE, and an ignored signal stays ignored across execve unless it is
    // reset here.
    signal(SIGPIPE, SIG_DFL);  // as a shell or a web server would start it
    // The dup2 copies drop O_CLOEXEC, so 0, 1 and 2 survive execve while the pipe ends they came
    // from are closed.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    std::vector<std::string> argv = run.argv;
    std::vector<std::string> env = run.env;
    execve(run.binary.c_str(), CStrings(argv).data(), CStrings(env).data());
    _exit(127);
}

int OpenOrThrow(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    return fd;
}

void WritePieces(int fd, const ChildRun& run, const std::atomic<bool>& childEnded) {
    for (size_t i = 0; i < run.stdinPieces.size() && !childEnded; ++i) {
        if (i > 0) std::this_thread::sleep_for(run.pause);
        const std::string& piece = run.stdinPieces[i];
        for (size_t done = 0; done < piece.size();) {
            const ssize_t n = write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the child stopped reading and went away
            done += static_cast<size_t>(n);
        }
    }
}

// Collects standard output and error until both pipes end or the deadline
// passes; returns false on the deadline.
bool Collect(int out, int err, ChildResult& result, std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (out >= 0) + (err >= 0);
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Parts of a millisecond are cut off, so 0.9 ms left counts as 0. A negative timeout must
        // not reach poll, which would wait without limit.
        if (left.count() <= 0) return false;
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                // poll skips negative descriptors, so an ended pipe no longer wakes the loop while
                // the other one is still open.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

bool WaitUntil(pid_t pid, int& raw, std::chrono::steady_clock::time_point deadline) {
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

ChildResult RunChild(const ChildRun& run) {
    signal(SIGPIPE, SIG_IGN);  // feeding a child that has gone must not end the test
    Pipe err;
    Pipe in;
    Pipe out;
    int childIn = run.stdinPath.empty() ? in.read : OpenOrThrow(run.stdinPath, O_RDONLY);
    int childOut =
        run.stdoutPath.empty() ? out.write : OpenOrThrow(run.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (run.stdoutReaderGone) CloseFd(out.read);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) ExecChild(run, childIn, childOut, err.write);

    // The parent must drop its own write ends, or the pipes would never report their end to
    // Collect.
    CloseFd(err.write);
    CloseFd(in.read);
    CloseFd(out.write);
    if (!run.stdinPath.empty()) CloseFd(childIn);
    if (!run.stdoutPath.empty()) CloseFd(childOut);
    if (!run.stdoutPath.empty() || run.stdoutReaderGone) CloseFd(out.read);

    std::atomic<bool> childEnded{false};
    // Feeding needs its own thread: a child blocked on a full output pipe stops reading its input,
    // and one thread doing both jobs in turn could then hang.
    std::thread feeder([&] {
        WritePieces(in.write, run, childEnded);
        if (!run.stdinKeptOpen) CloseFd(in.write);
    });

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + run.deadline;
    int raw = 0;
    const bool ended = Collect(out.read, err.read, result, deadline) && WaitUntil(pid, raw, deadline);
    if (!ended) {
        result.timedOut = true;
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    // The feeder tests this flag only between pieces, so join may still wait for one pause.
    childEnded = true;
    feeder.join();
    CloseFd(in.write);
    CloseFd(out.read);
    CloseFd(err.read);
    // A child ended by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return result;
}

bool PrivateMountsAllowed() {
    ChildRun probe;
    probe.binary = "/usr/bin/unshare";
    probe.argv = {"unshare", "-m", "/bin/true"};
    probe.deadline = std::chrono::seconds(10);
    return RunChild(probe).status == 0;
}

std::vector<std::string> Pieces(const std::string& bytes, size_t size) {
    std::vector<std::string> pieces;
    // Ten bytes with a size of 4 give pieces of 4, 4 and 2; empty input gives none. The size must
    // be above zero, or the loop never advances.
    for (size_t at = 0; at < bytes.size(); at += size) pieces.push_back(bytes.substr(at, size));
    return pieces;
}
