// The command line: "-kPRIVATE_KEY_FILE" or "-k PRIVATE_KEY_FILE", the
// last one winning, "-i", and "--passphrase-file FILE" (or "=FILE"), and
// the message file and the output file, both optional. Options may stand
// before, between and after the file names; after "--" every argument is a
// file name, whatever it looks like. "--help" and "--version", where an
// option may stand, answer on standard output with status 0.
//
// Many messages in one run: "--all" (every message of every input),
// "--to FOLDER" (each text to its own file there) and "--maildir DIR" (the
// messages in DIR/new, as many times as there are maildirs) each make every
// file name an input; see open/open_many.h.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "common/stl_string.h"

enum class OpenAction { kOpen, kHelp, kVersion };

struct OpenCommandLine {
    OpenAction action = OpenAction::kOpen;
    STLString keyFile;
    // Show the key ID and the time the message was written, not its text.
    bool showDetails = false;
    // The first line of this file is the passphrase; empty: the terminal.
    std::string passphraseFile;
    std::vector<STLString> positional;
    bool every = false;               // --all
    STLString toFolder;               // --to; empty: standard output
    std::vector<STLString> maildirs;  // --maildir, in the order given
    // --eml: a text that is a MIME document (a message with files) is
    // written whole, as it was sent, not as its text and files.
    bool wholeDocument = false;

    // Every positional argument is an input, each may hold many messages.
    bool Many() const { return every || !toFolder.empty() || !maildirs.empty(); }
};

// What is wrong with the command line: the line to show on standard error,
// without the program-name prefix; the usage text follows it, status 1.
struct OpenOptionError {
    std::string line;
};

// Scans the arguments after the program name.
std::variant<OpenCommandLine, OpenOptionError> ScanOpenOptions(const std::vector<std::string>& arguments);

// The usage text, every line ending in a line feed.
std::string OpenUsage(const std::string& programName);

// What "--version" shows.
extern const char kOpenVersion[];
