#include "front/cli_mode.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "common/globals.h"
#include "crypt/key_file.h"
#include "crypt/message_writer.h"

namespace {

void ReportOpenFailure(const char* what, const STLString& name) {
    const char* reason = std::strerror(errno);
    std::cerr << gProgramName << ": " << what << " '" << name << "': " << reason << std::endl;
}

}  // namespace

int RunCommandLine(const CommandLine& line) {
    if (!ReadKeyFile(line.keyFile)) return 1;
    if (line.positional.empty()) return EncryptMessage(std::cin, std::cout) ? 0 : 1;

    std::ifstream input(line.positional[0], std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        ReportOpenFailure("Failed to open file", line.positional[0]);
        return 1;
    }
    if (line.positional.size() == 1) return EncryptMessage(input, std::cout) ? 0 : 1;

    std::ofstream output(line.positional[1], std::ios::out | std::ios::trunc | std::ios::binary);
    if (!output.is_open()) {
        ReportOpenFailure("Failed to create file", line.positional[1]);
        return 1;
    }
    return EncryptMessage(input, output) ? 0 : 1;
}
