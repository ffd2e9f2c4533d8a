// scrivlet-reply: answers the visitor who wrote an opened text that ends
// with a reply block, or a follow-up in such a conversation, through the
// recipient's own drop, which the block must name.
#include <curl/curl.h>

#include <csignal>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "common/globals.h"
#include "format/printable_text.h"
#include "reply/drop_url.h"
#include "reply/reply_texts.h"
#include "reply/run_reply.h"

namespace {

int Usage(const std::string& problem) {
    std::cerr << gProgramName << ": " << problem << std::endl << kReplyUsage << std::flush;
    return 2;
}

const char kDropOption[] = "--drop";

// A file name, or "-" for standard input; anything else that starts with
// "-" is an option.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

struct ReplyCommandLine {
    bool help = false;
    std::string drop;
    std::vector<std::string> files;
};

// "--drop URL" or "--drop=URL" and "--help" anywhere, "--" before file
// names that begin with "-"; "" or what is wrong.
std::string Scan(const std::vector<std::string>& arguments, ReplyCommandLine& line) {
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--") {
            line.files.insert(line.files.end(), arguments.begin() + static_cast<std::ptrdiff_t>(at + 1),
                              arguments.end());
            break;
        }
        if (argument == "--help") {
            line.help = true;
        } else if (argument == kDropOption) {
            if (++at == arguments.size()) return "'--drop' needs your drop's URL";
            line.drop = arguments[at];
        } else if (argument.rfind(std::string(kDropOption) + "=", 0) == 0) {
            line.drop = argument.substr(sizeof kDropOption);
        } else if (IsOption(argument)) {
            return "unknown option '" + argument + "'";
        } else {
            line.files.push_back(argument);
        }
    }
    return "";
}

int Run(const std::vector<std::string>& arguments) {
    ReplyCommandLine line;
    const std::string problem = Scan(arguments, line);
    if (!problem.empty()) return Usage(problem);
    if (line.help) {
        std::cout << kReplyUsage << std::flush;
        return 0;
    }
    if (line.files.empty()) return Usage("no opened text given");
    if (line.files.size() > 2) return Usage("too many arguments");
    if (line.files[0] == "-") return Usage("the opened text must be a file, for its reply is kept beside it");
    if (line.drop.empty()) return Usage("no drop named: give your drop's URL with --drop");
    if (!IsWebUrl(line.drop))
        return Usage("'" + PrintableText(line.drop) + "' is not an http:// or https:// URL");
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::cerr << gProgramName << ": the web client could not start" << std::endl;
        return 1;
    }
    const int status = RunReply(line.drop, line.files[0], line.files.size() == 2 ? line.files[1] : "-");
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
