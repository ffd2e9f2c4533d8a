#include <csignal>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "common/globals.h"
#include "open/open_command.h"
#include "open/open_options.h"

namespace {

int Run(const std::vector<std::string>& arguments) {
    const auto scanned = ScanOpenOptions(arguments);
    if (const auto* error = std::get_if<OpenOptionError>(&scanned)) {
        std::cerr << error->line << std::endl << OpenUsage(gProgramName) << std::flush;
        return 1;
    }
    const OpenCommandLine& line = std::get<OpenCommandLine>(scanned);
    switch (line.action) {
        case OpenAction::kHelp:
            std::cout << OpenUsage(gProgramName) << std::flush;
            return 0;
        case OpenAction::kVersion:
            std::cout << kOpenVersion << std::flush;
            return 0;
        case OpenAction::kOpen:
            break;
    }
    return RunOpenCommand(line);
}

}  // namespace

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
    return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
