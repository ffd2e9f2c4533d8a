#include <csignal>
#include <string>
#include <vector>

#include "keygen/run_keygen.h"

int main(int argc, char** argv) {
    // A reader of the key text that goes away must show as a failed write,
    // which removes the private key file, not as a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit must show as a failed write of the private key file,
    // which then is never linked into place, not as a death by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string programName = argc > 0 ? argv[0] : "scrivlet-keygen";
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunKeygen(programName, arguments);
}
