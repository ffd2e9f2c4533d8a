#include "drop/delivery/bounded_child.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <utility>

#include "posix/descriptor.h"
#include "posix/removal_on_signal.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// How the program is started: reading `input`, writing to this process's
// standard error, in a process group of its own, with no signal held back
// (this process holds the ending ones while it runs).
class SpawnSetup {
public:
    explicit SpawnSetup(int input) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        posix_spawnattr_setpgroup(&attributes_, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// A descriptor that polls readable once the program has ended. Called
// through syscall: glibc 2.36's <sys/pidfd.h> does not declare it for C++.
int PidDescriptor(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Ends the program's group, and the program should it have left the group.
int KillAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    return Reap(pid);
}

// Hands the input over as the program takes it, and closes the pipe after its
// last byte, since a program reads its input to the end only then.
class Feed {
public:
    Feed(Descriptor pipe, const std::string& input) : pipe_(std::move(pipe)), input_(input) {
        fcntl(pipe_.get(), F_SETFL, O_NONBLOCK);
        if (input_.empty()) pipe_.Close();
    }
    int fd() const { return pipe_.get(); }
    bool Open() const { return pipe_.IsOpen(); }
    // Writes what the pipe takes now; returns 0 or the write's errno value.
    int Step() {
        const ssize_t written = write(pipe_.get(), input_.data() + sent_, input_.size() - sent_);
        if (written < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        if (written < 0) {
            const int error = errno;
            pipe_.Close();
            return error;
        }
        sent_ += static_cast<size_t>(written);
        if (sent_ == input_.size()) pipe_.Close();
        return 0;
    }
    // For a program that ended: EPIPE when it did not take the whole input.
    int Untaken() const { return pipe_.IsOpen() ? EPIPE : 0; }

private:
    Descriptor pipe_;
    const std::string& input_;
    size_t sent_ = 0;
};

// Feeds the program until it ends, the bound passes or an ending signal
// arrives; the program is reaped in every case.
void Watch(pid_t pid, Feed& feed, int signals, Clock::time_point deadline, ChildRun& run) {
    const Descriptor child(PidDescriptor(pid));
    if (!child.IsOpen()) {
        run.runError = errno;
        run.status = KillAndReap(pid);
        return;
    }
    for (;;) {
        pollfd watched[] = {{child.get(), POLLIN, 0}, {signals, POLLIN, 0}, {feed.fd(), POLLOUT, 0}};
        const int ready = poll(watched, feed.Open() ? 3 : 2, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) run.runError = errno;
        if (ready == 0) run.overTime = true;
        if (ready <= 0 || watched[1].revents != 0) break;
        if (watched[0].revents != 0) {
            if (run.writeError == 0) run.writeError = feed.Untaken();
            run.status = Reap(pid);
            return;
        }
        if (watched[2].revents != 0 && run.writeError == 0) run.writeError = feed.Step();
    }
    run.status = KillAndReap(pid);
}

}  // namespace

ChildRun RunBounded(const std::string& program, std::vector<std::string> args,
                    std::vector<std::string> environment, const std::string& input, int seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    ChildRun run;
    // Held from before the program starts, so that none arrives unseen; a
    // signal stays pending, to end this process once they are let through.
    const EndingSignalsHeld held(true);
    const sigset_t ending = EndingSignals();
    const Descriptor signals(signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    int pipeFds[2];
    if (!signals.IsOpen() || pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.runError = errno;
        return run;
    }
    Descriptor reading(pipeFds[0]);
    Feed feed(Descriptor(pipeFds[1]), input);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = 0;
    {
        const SpawnSetup setup(reading.get());
        run.runError =
            posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), envp.data());
    }
    reading.Close();
    if (run.runError == 0) Watch(pid, feed, signals.get(), deadline, run);
    return run;
}
