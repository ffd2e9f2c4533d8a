/*
 * Deletes the noted paths when one of the listed signals arrives, then lets the signal end the
 * process. The notes are one table for the whole process and hold only pointers, so a path's text
 * must stay in place until its slot is cleared. EndingSignalsHeld blocks the same signals while a
 * caller changes files and notes together.
 */
#include "posix/removal_on_signal.h"

#include <unistd.h>

#include <csignal>
#include <iterator>

namespace {

const int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGTRAP, SIGSYS,  SIGPOLL};
static_assert(std::size(kEndingSignals) == RemovalOnSignal::kHandledSignals, "a saved handler for each");

// What the handler removes; read only by it.
const char* volatile gNoted[RemovalOnSignal::kSlots] = {};

void RemoveAndResignal(int signal) {
    for (const char* volatile& path : gNoted) {
        if (path != nullptr) unlink(path);
    }
    // The signal is blocked while its handler runs, so the raised one takes its default action
    // once the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

sigset_t EndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    return ending;
}

EndingSignalsHeld::EndingSignalsHeld(bool hold) : held_(hold) {
    if (!held_) return;
    const sigset_t ending = EndingSignals();
    sigprocmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    // Puts back the saved mask instead of unblocking, so signals that were blocked before stay
    // blocked.
    if (held_) sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

// As std::signal installs a handler: system calls it interrupts resume.
RemovalOnSignal::RemovalOnSignal() {
    struct sigaction removal {};
    removal.sa_handler = RemoveAndResignal;
    removal.sa_flags = SA_RESTART;
    sigemptyset(&removal.sa_mask);
    for (int i = 0; i < kHandledSignals; ++i) sigaction(kEndingSignals[i], &removal, &previous_[i]);
}

RemovalOnSignal::~RemovalOnSignal() {
    for (int i = 0; i < kHandledSignals; ++i) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    for (const char* volatile& path : gNoted) path = nullptr;
}

void RemovalOnSignal::Note(Slot slot, const char* path) {
    gNoted[slot] = path;
}
