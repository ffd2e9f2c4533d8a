/*
 * Turns the arguments into an OpenCommandLine, or into the first error found. ScanOpenOptions
 * walks the list with one index, `next`; a helper that accepts an argument moves the index past
 * what it used, except where the scan ends at once, on an error or on --help and --version.
 * Options with a value are tried first and the rest go to ScanOption, which refuses what it does
 * not know. Rules about combinations are checked after the loop, since options may come in any
 * order.
 */
#include "open/open_options.h"

#include <optional>

#include "common/build_config.h"
#include "options/key_file_option.h"

// SCRIVLET_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
const char kOpenVersion[] = "scrivlet-open " SCRIVLET_VERSION "\n";

namespace {

const char kPassphraseFile[] = "--passphrase-file";
const char kTo[] = "--to";
const char kMaildir[] = "--maildir";
const char kEndOfOptions[] = "--";

// Reads "NAME VALUE" or "NAME=VALUE" at `next` for the long option `name`;
// false when the argument is neither. VALUE may begin with "-".
bool ScanLongValue(const std::vector<std::string>& arguments, const std::string& name, size_t& next,
                   std::string& value, std::optional<OpenOptionError>& error) {
    const std::string& argument = arguments[next];
    if (argument.rfind(name, 0) != 0) return false;
    // With the name "--to", "--to=out" leaves "=out" and moves on by one, "--to" "out" leaves
    // nothing and moves on by two, and "--together" leaves "gether", which is not this option.
    const std::string rest = argument.substr(name.size());
    if (rest.empty()) {
        if (next + 1 >= arguments.size()) {
            // True is still returned with the error set: false would pass the argument on and end
            // in a different message.
            error = OpenOptionError{"'" + name + "' option requires " +
                                    (name == kPassphraseFile ? "a file" : "a folder") + " name argument"};
        } else {
            value = arguments[next + 1];
            next += 2;
        }
        return true;
    }
    if (rest[0] != '=') return false;
    value = rest.substr(1);
    next += 1;
    return true;
}

// The long options that take a value.
bool ScanValueOption(const std::vector<std::string>& arguments, size_t& next, OpenCommandLine& line,
                     std::optional<OpenOptionError>& error) {
    // An empty file name, as in "--passphrase-file=", is let through, since it equals the default,
    // the terminal.
    if (ScanLongValue(arguments, kPassphraseFile, next, line.passphraseFile, error)) return true;
    if (ScanLongValue(arguments, kTo, next, line.toFolder, error)) {
        // An empty folder name would read as no --to at all in OpenCommandLine::Many, so it is
        // refused.
        if (!error && line.toFolder.empty())
            error = OpenOptionError{"'--to' option requires a folder name argument"};
        return true;
    }
    std::string maildir;
    if (!ScanLongValue(arguments, kMaildir, next, maildir, error)) return false;
    if (!error && maildir.empty())
        error = OpenOptionError{"'--maildir' option requires a folder name argument"};
    line.maildirs.push_back(maildir);
    return true;
}

// "-i", "-k" or "--help"/"--version" at `next`.
std::optional<OpenOptionError> ScanOption(const std::vector<std::string>& arguments, size_t& next,
                                          OpenCommandLine& line, bool& keyOptionSeen) {
    const std::string& argument = arguments[next];
    if (argument == "--all" || argument == "--eml") {
        (argument == "--all" ? line.every : line.wholeDocument) = true;
        next += 1;
        return std::nullopt;
    }
    // `next` stays put here, so the caller has to stop once the action is no longer kOpen, or it
    // would scan the same argument for ever.
    if (argument == "--help" || argument == "--version") {
        line.action = argument == "--help" ? OpenAction::kHelp : OpenAction::kVersion;
        return std::nullopt;
    }
    const char letter = OptionLetter(argument.c_str());
    if (letter == 'i') {
        // "-i" is two characters long, so a longer argument such as "-ik" is refused: nothing may
        // be joined to it.
        if (argument.size() > 2) return OpenOptionError{"'i' option takes no argument"};
        line.showDetails = true;
        next += 1;
        return std::nullopt;
    }
    if (letter != 'k') return OpenOptionError{UnsupportedOptionLine(letter)};
    const char* following = next + 1 < arguments.size() ? arguments[next + 1].c_str() : nullptr;
    // The result is how many arguments the option and its name took, or 0 when there is no name.
    const size_t taken = TakeKeyFileName(argument.c_str(), following, line.keyFile);
    if (taken == 0) return OpenOptionError{kKeyFileNameMissing};
    next += taken;
    keyOptionSeen = true;
    return std::nullopt;
}

}  // namespace

std::variant<OpenCommandLine, OpenOptionError> ScanOpenOptions(const std::vector<std::string>& arguments) {
    OpenCommandLine line;
    bool keyOptionSeen = false;
    size_t next = 0;
    while (next < arguments.size()) {
        // After "--" the rest is copied unread, so "-- -i" names a file called -i; the checks
        // below the loop still apply.
        if (arguments[next] == kEndOfOptions) {
            line.positional.insert(line.positional.end(),
                                   arguments.begin() + static_cast<std::ptrdiff_t>(next + 1),
                                   arguments.end());
            break;
        }
        if (!IsOption(arguments[next].c_str())) {
            line.positional.push_back(arguments[next++]);
            continue;
        }
        std::optional<OpenOptionError> error;
        if (!ScanValueOption(arguments, next, line, error))
            error = ScanOption(arguments, next, line, keyOptionSeen);
        if (error) return *error;
        // Help and version leave before the key is asked for. An error earlier on the line wins
        // over them, and what follows them is not looked at.
        if (line.action != OpenAction::kOpen) return line;
    }
    if (!keyOptionSeen) return OpenOptionError{"You must specify the private key file"};
    if (line.showDetails && !line.toFolder.empty())
        return OpenOptionError{"'i' option shows details on standard output; it does not go with '--to'"};
    // "a b c" is refused, as a single run uses only two names, while "--all a b c" has three
    // inputs.
    if (!line.Many() && line.positional.size() > 2)
        return OpenOptionError{"Too many arguments: give at most a message file and an output file"};
    return line;
}

std::string OpenUsage(const std::string& programName) {
    return "Usage: " + programName +
           " -kPRIVATE_KEY_FILE [-i] [--eml] [message [output]]\n"
           "       " +
           programName +
           " -kPRIVATE_KEY_FILE [--to FOLDER] [--maildir DIR]... [--all] [--eml] [input...]\n"
           "\t-k\tPRIVATE_KEY_FILE is the name of the file containing your private key\n"
           "\t-i\tshow the key ID, when the message was written and its files instead of its text\n"
           "\t--passphrase-file FILE\n"
           "\t\tthe passphrase of a protected key is the first line of FILE\n"
           "\t--all\topen every message in the inputs (message files, mails, mailboxes)\n"
           "\t--to FOLDER\n"
           "\t\tsave each text as a file of its own in FOLDER, and a message's files\n"
           "\t\tin a folder beside it\n"
           "\t--eml\twrite a message with files whole, as the MIME document it is\n"
           "\t\t(with --to: saved as a .eml file)\n"
           "\t--maildir DIR\n"
           "\t\topen every message in DIR/new; with --to, move each one opened to DIR/cur\n"
           "\n"
           "\tThe message and output files are optional.  If not specified,\n"
           "\tstandard input is read and output is written to standard output.\n"
           "Version: " SCRIVLET_VERSION "\n";
}
