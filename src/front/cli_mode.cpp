/*
 * Carries out one encryption from the command line. The key is read first, then the input is
 * opened, then the output, and a failure returns status 1 before the next step begins. EncryptTo
 * is the shared last step for standard streams and named files.
 */
#include "front/cli_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "common/globals.h"
#include "crypt/key_file.h"
#include "crypt/message_writer.h"
#include "output/message_output.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "posix/descriptor.h"

namespace {

void ReportOpenFailure(const char* what, const STLString& name, const char* reason) {
    std::cerr << gProgramName << ": " << what << " '" << name << "': " << reason << std::endl;
}

// Reads errno, so it must be called right after the failed open, before another call can change
// it.
void ReportOpenFailure(const char* what, const STLString& name) {
    ReportOpenFailure(what, name, std::strerror(errno));
}

int EncryptTo(std::istream& input, int fd) {
    MessageOutput output(fd);
    if (EncryptMessage(input, output.Stream())) return 0;
    // The stream has no buffer of its own, so no late bytes can follow the cut.
    output.CutBack();
    return 1;
}

}  // namespace

int RunCommandLine(const CommandLine& line) {
    if (!ReadKeyFile(line.keyFile)) return 1;
    if (line.positional.empty()) return EncryptTo(std::cin, STDOUT_FILENO);

    std::ifstream input(line.positional[0], std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        ReportOpenFailure("Failed to open file", line.positional[0]);
        return 1;
    }
    if (line.positional.size() == 1) return EncryptTo(input, STDOUT_FILENO);

    const STLString& outputName = line.positional[1];
    if (NameSameRegularFile(line.positional[0], outputName)) {
        ReportOpenFailure("Failed to create file", outputName, "input file is output file");
        return 1;
    }
    // Owns the descriptor until the return; MessageOutput inside EncryptTo merely borrows its
    // number.
    const Descriptor output(CreateOutputFile(outputName));
    if (!output.IsOpen()) {
        ReportOpenFailure("Failed to create file", outputName);
        return 1;
    }
    return EncryptTo(input, output.get());
}
