#include <csignal>
#include <string>
#include <vector>

#include "keygen/run_keygen.h"

int main(int argc, char** argv) {
    // A reader of the key text that goes away must show as a failed write,
    // which removes the private key file, not as a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string programName = argc > 0 ? argv[0] : "scrivlet-keygen";
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunKeygen(programName, arguments);
}
