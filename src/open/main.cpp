#include <csignal>
#include <iostream>

#include "common/globals.h"
#include "open/open_command.h"
#include "open/open_options.h"

int main(int argc, char** argv) {
    if (argc > 0) gProgramName = argv[0];
    // A reader that goes away must show as a failed write with its report and
    // status 1, not as a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // So must a file size limit: the text then never reaches the output.
    std::signal(SIGXFSZ, SIG_IGN);
    // The standard streams then use the library's own file buffers, which
    // report a failed read as an error instead of as an early end.
    std::ios::sync_with_stdio(false);
    return RunOpenCommand(ScanOpenOptions(argc, argv));
}
