#include <csignal>
#include <cstdlib>
#include <iostream>

#include "common/globals.h"
#include "front/cgi_mode.h"
#include "front/cli_mode.h"
#include "front/options.h"

int main(int argc, char** argv) {
    if (argc > 0) gProgramName = argv[0];
    // A reader that goes away must show as a failed write with its report and
    // status 1, not as a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // So must a file size limit: the writer then cuts the file back instead of
    // leaving part of a message behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // The standard streams then use the library's own file buffers, which
    // report a failed read (standard input on a folder, say) as an error
    // instead of as an early end of the text.
    std::ios::sync_with_stdio(false);
    const CommandLine line = ScanOptions(argc, argv);
    if (line.keyOptionSeen) return RunCommandLine(line);
    const char* requestMethod = std::getenv("REQUEST_METHOD");
    if (requestMethod == nullptr) {
        std::cerr << "You must specify the key file" << std::endl;
        Usage();
    }
    return RunCgiMode(requestMethod);
}
