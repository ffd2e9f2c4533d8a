// scrivlet-reply: answers the visitor who wrote an opened text that ends
// with a reply block, through the drop the block names.
#include <curl/curl.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "reply/reply_texts.h"
#include "reply/run_reply.h"

namespace {

int Usage(const std::string& problem) {
    std::cerr << gProgramName << ": " << problem << std::endl << kReplyUsage << std::flush;
    return 2;
}

// A file name, or "-" for standard input; anything else that starts with
// "-" is an option, and there is none but --help.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

int Run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        std::cout << kReplyUsage << std::flush;
        return 0;
    }
    for (const auto& argument : arguments)
        if (IsOption(argument)) return Usage("unknown option '" + argument + "'");
    if (arguments.empty()) return Usage("no opened text given");
    if (arguments.size() > 2) return Usage("too many arguments");
    if (arguments[0] == "-") return Usage("the opened text must be a file, for its reply is kept beside it");
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::cerr << gProgramName << ": the web client could not start" << std::endl;
        return 1;
    }
    const int status = RunReply(arguments[0], arguments.size() == 2 ? arguments[1] : "-");
    curl_global_cleanup();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0) gProgramName = argv[0];
    // A reader that goes away, or a drop that closes the connection, shows
    // as a failure with its report, not as a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
