// Files removed when a signal ends the process: a long run (Ctrl-C during a
// key generation, a CPU limit, a stray SIGUSR1) must not leave behind a file
// it was still making. The signals are every one whose default action ends
// the process and that a handler can catch, except SIGPIPE and SIGXFSZ: the
// programs ignore those, so that they show as failed writes. Only SIGKILL
// can leave the files.
#pragma once

#include <signal.h>

// Those signals, as a set.
sigset_t EndingSignals();

// Holds those signals back for its scope, so that a file is made and noted,
// or removed and forgotten, as one step that no handler runs in between.
// With `hold` false it does nothing, for files no signal removes.
class EndingSignalsHeld {
public:
    explicit EndingSignalsHeld(bool hold);
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    bool held_;
    sigset_t previous_;
};

// While it lives, its handler of those signals removes the noted files and
// then ends the process by the same signal. It owns the process's handlers
// of them, so there is one at a time; the previous handlers come back when
// it goes.
class RemovalOnSignal {
public:
    enum Slot { kPending, kLinked, kSlots };
    static const int kHandledSignals = 13;

    RemovalOnSignal();
    ~RemovalOnSignal();
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

    // `path` (null for none) must live until it is replaced in its slot or
    // this object goes. Called with the signals held.
    void Note(Slot slot, const char* path);

private:
    struct sigaction previous_[kHandledSignals];
};
