// A program run with bytes on its standard input and a bound on its time. It
// runs in a process group of its own, its standard output going to this
// process's standard error. When the bound passes before it ends, or a
// signal that ends this process (posix/removal_on_signal.h) arrives while it
// runs, its whole group is killed (SIGKILL) and the program reaped, so that
// nothing it started outlives the request; such a signal then ends this
// process as it would have. A web server's signal reaches this process or
// its group only, never that group, so this is what ends it.
#pragma once

#include <string>
#include <vector>

struct ChildRun {
    int runError = 0;    // errno value when it could not be run or watched
    int writeError = 0;  // errno value when it stopped taking its input
    bool overTime = false;
    int status = 0;  // waitpid's status once it ended
};

// `args` starts with the program's name; `environment` holds "NAME=VALUE"
// lines and nothing else.
ChildRun RunBounded(const std::string& program, std::vector<std::string> args,
                    std::vector<std::string> environment, const std::string& input, int seconds);
