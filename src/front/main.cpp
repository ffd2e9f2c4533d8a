#include <cstdlib>
#include <iostream>

#include "common/globals.h"
#include "front/cgi_mode.h"
#include "front/cli_mode.h"
#include "front/options.h"

int main(int argc, char** argv) {
    if (argc > 0) gProgramName = argv[0];
    const CommandLine line = ScanOptions(argc, argv);
    if (line.keyOptionSeen) return RunCommandLine(line);
    const char* requestMethod = std::getenv("REQUEST_METHOD");
    if (requestMethod == nullptr) {
        std::cerr << "You must specify the key file" << std::endl;
        Usage();
    }
    return RunCgiMode(requestMethod);
}
