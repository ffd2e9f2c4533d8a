#include "front/options.h"

#include <cstdlib>
#include <iostream>

#include "common/build_config.h"
#include "common/globals.h"
#include "options/key_file_option.h"

[[noreturn]] void Usage() {
    std::cerr << "Usage: " << gProgramName << " -kKEYFILE [input [output]]" << std::endl
              << "\t-k\tKEYFILE is the name of the file containing your public key" << std::endl
              << std::endl
              << "\tThe input and output files are optional.  If not specified," << std::endl
              << "\tstandard input is read and output is written to standard output." << std::endl
              << "Version: " SCRIVLET_VERSION << std::endl;
    std::exit(1);
}

CommandLine ScanOptions(int argc, char** argv) {
    CommandLine line;
    int next = 1;
    while (next < argc && IsOption(argv[next])) {
        const char* argument = argv[next];
        if (OptionLetter(argument) != 'k') {
            std::cerr << UnsupportedOptionLine(OptionLetter(argument)) << std::endl;
            Usage();
        }
        const size_t taken =
            TakeKeyFileName(argument, next + 1 < argc ? argv[next + 1] : nullptr, line.keyFile);
        if (taken == 0) {
            std::cerr << kKeyFileNameMissing << std::endl;
            Usage();
        }
        next += static_cast<int>(taken);
        line.keyOptionSeen = true;
    }
    line.positional.assign(argv + next, argv + argc);
    // A shell pattern that matched three files would otherwise replace the
    // second with the first one's message. In CGI mode a web server may pass
    // words of the query as arguments; they are not file names there.
    if (line.keyOptionSeen && line.positional.size() > 2) {
        std::cerr << "Too many arguments: give at most an input file and an output file" << std::endl;
        Usage();
    }
    return line;
}
