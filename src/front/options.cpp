#include "front/options.h"

#include <cstdlib>
#include <iostream>

#include "common/build_config.h"
#include "common/globals.h"

namespace {

// A lone "-" has no option letter; it is reported as "-" itself.
char OptionLetter(const char* argument) {
    return argument[1] == '\0' ? '-' : argument[1];
}

}  // namespace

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
    while (next < argc && argv[next][0] == '-') {
        const char* argument = argv[next];
        if (OptionLetter(argument) != 'k') {
            std::cerr << "Unsupported option '" << OptionLetter(argument) << "'" << std::endl;
            Usage();
        }
        if (argument[2] != '\0') {
            line.keyFile = argument + 2;
            next += 1;
        } else {
            if (next + 1 >= argc || argv[next + 1][0] == '-') {
                std::cerr << "'k' option requires an file name argument" << std::endl;
                Usage();
            }
            line.keyFile = argv[next + 1];
            next += 2;
        }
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
