// scrivlet-drop: a CGI program that takes an encrypted message (or a text to
// encrypt) from a posted form and delivers it to the recipient.
#include <csignal>
#include <iostream>

#include "common/globals.h"
#include "drop/run_drop.h"

int main(int argc, char** argv) {
    if (argc > 0) gProgramName = argv[0];
    // A sendmail that stops reading shows as a failed delivery, not as a
    // silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    return RunDrop();
}
