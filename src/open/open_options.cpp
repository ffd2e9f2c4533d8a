#include "open/open_options.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/build_config.h"
#include "common/globals.h"

namespace {

// A lone "-" has no option letter; it is reported as "-" itself.
char OptionLetter(const char* argument) {
    return argument[1] == '\0' ? '-' : argument[1];
}

[[noreturn]] void RefuseOption(const char* line) {
    std::cerr << line << std::endl;
    OpenUsage();
}

const char kPassphraseFile[] = "--passphrase-file";

// "--passphrase-file FILE" or "--passphrase-file=FILE" at argv[next].
bool ScanPassphraseFile(int argc, char** argv, int& next, std::string& file) {
    const std::string argument = argv[next];
    if (argument.rfind(kPassphraseFile, 0) != 0) return false;
    const std::string rest = argument.substr(sizeof kPassphraseFile - 1);
    if (rest.empty()) {
        if (next + 1 >= argc) RefuseOption("'--passphrase-file' option requires a file name argument");
        file = argv[next + 1];
        next += 2;
        return true;
    }
    if (rest[0] != '=') return false;
    file = rest.substr(1);
    next += 1;
    return true;
}

void PrintUsage(std::ostream& out) {
    out << "Usage: " << gProgramName << " -kPRIVATE_KEY_FILE [-i] [message [output]]" << std::endl
        << "\t-k\tPRIVATE_KEY_FILE is the name of the file containing your private key" << std::endl
        << "\t-i\tshow the key ID and when the message was written instead of its text" << std::endl
        << "\t--passphrase-file FILE" << std::endl
        << "\t\tthe passphrase of a protected key is the first line of FILE" << std::endl
        << std::endl
        << "\tThe message and output files are optional.  If not specified," << std::endl
        << "\tstandard input is read and output is written to standard output." << std::endl
        << "Version: " SCRIVLET_VERSION << std::endl;
}

// "--help" and "--version" answer on standard output and end the run.
void AnswerLongOption(const char* argument) {
    if (std::strcmp(argument, "--help") == 0) {
        PrintUsage(std::cout);
        std::exit(0);
    }
    if (std::strcmp(argument, "--version") == 0) {
        std::cout << "scrivlet-open " SCRIVLET_VERSION << std::endl;
        std::exit(0);
    }
}

}  // namespace

[[noreturn]] void OpenUsage() {
    PrintUsage(std::cerr);
    std::exit(1);
}

OpenCommandLine ScanOpenOptions(int argc, char** argv) {
    OpenCommandLine line;
    bool keyOptionSeen = false;
    int next = 1;
    while (next < argc && argv[next][0] == '-') {
        const char* argument = argv[next];
        if (ScanPassphraseFile(argc, argv, next, line.passphraseFile)) continue;
        AnswerLongOption(argument);
        const char letter = OptionLetter(argument);
        if (letter == 'i') {
            if (argument[2] != '\0') RefuseOption("'i' option takes no argument");
            line.showDetails = true;
            next += 1;
            continue;
        }
        if (letter != 'k') {
            std::cerr << "Unsupported option '" << letter << "'" << std::endl;
            OpenUsage();
        }
        if (argument[2] != '\0') {
            line.keyFile = argument + 2;
            next += 1;
        } else {
            if (next + 1 >= argc || argv[next + 1][0] == '-')
                RefuseOption("'k' option requires an file name argument");
            line.keyFile = argv[next + 1];
            next += 2;
        }
        keyOptionSeen = true;
    }
    if (!keyOptionSeen) RefuseOption("You must specify the private key file");
    line.positional.assign(argv + next, argv + argc);
    if (line.positional.size() > 2)
        RefuseOption("Too many arguments: give at most a message file and an output file");
    return line;
}
