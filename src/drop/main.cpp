// scrivlet-drop: a CGI program that takes an encrypted message (or a text to
// encrypt) from a posted form and delivers it to the recipient; with
// "--expire", removes the conversations past keep-days.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "drop/run_drop.h"

int main(int argc, char** argv) {
    if (argc > 0) gProgramName = argv[0];
    // A sendmail that stops reading shows as a failed delivery, not as a
    // silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    // A web server may pass a query's words as arguments: a request is
    // never a command.
    if (std::getenv("GATEWAY_INTERFACE") != nullptr) return RunDrop();
    if (argc == 2 && std::strcmp(argv[1], "--expire") == 0) return RunExpiry();
    if (argc > 1) {
        std::cerr << "usage: " << gProgramName << " [--expire]" << std::endl;
        return 2;
    }
    return RunDrop();
}
