/*
 * Opens one message with the private key and writes its text, or with -i its details, to standard
 * output or a file. RunOpenCommand reads the key before it touches any input, hands a run of many
 * messages to RunOpenMany, and otherwise passes a descriptor to OpenFrom. OpenFrom has OpenMessage
 * read and open the input, then picks the bytes to write and where they go. The text is a view
 * into the buffer held by OpenedInput, so that struct has to live until the write is over.
 */
#include "open/open_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "common/globals.h"
#include "crypt/key_limits.h"
#include "format/message_error.h"
#include "format/printable_text.h"
#include "keyfile/rsa_key_file.h"
#include "open/item_opener.h"
#include "open/key_file_given.h"
#include "open/message_input.h"
#include "open/message_reader.h"
#include "open/open_many.h"
#include "open/opened_text.h"
#include "open/report.h"
#include "open/terminal_text.h"
#include "open/written_date.h"
#include "output/message_output.h"
#include "output/replaced_file.h"
#include "output/same_file.h"
#include "posix/descriptor.h"

namespace {

void ReportFileFailure(const char* what, const STLString& name, const char* reason) {
    Report(std::string(what) + " '" + name + "': " + reason);
}

void ReportWriteFailure(int error) {
    Report(std::string("failed to write the text: ") + std::strerror(error));
}

// A public key file is recognised first, so that it gets an explanation of its own and not a
// general read error. On false the key may still have been filled in, when it was read but is too
// short, so callers must not use it.
bool ReadKey(const STLString& fileName, const std::string& passphraseFile, CryptoPP::RSA::PrivateKey& key) {
    if (HoldsKeyFileLine(fileName)) {
        Report("'" + fileName +
               "' is a key file: it holds the public key that messages are written with; opening them needs "
               "the private key file made with it");
        return false;
    }
    try {
        key = ReadPrivateKeyFile(fileName, PassphraseSource{passphraseFile});
    } catch (const KeyFileProblem& problem) {
        Report(problem.what());
        return false;
    }
    // The library's OAEP decoding reads out of bounds for a modulus too
    // short to hold a message key, so such a key gets no RSA work at all.
    const unsigned bits = key.GetModulus().BitCount();
    if (bits >= kSmallestModulusBits) return true;
    Report("the private key in '" + fileName + "' has " + std::to_string(bits) + " bits, fewer than " +
           std::to_string(kSmallestModulusBits) + ", the smallest key a message can be written for");
    return false;
}

// The input and what of it is written: the text, which lies inside the
// input, or with -i the key ID and date.
struct OpenedInput {
    // `contents` points into this string once OpenItem has run, so it must be neither changed nor
    // moved after that.
    STLString message;
    MessageContents contents;
    std::string details;
};

// False, with a report on standard error, when the message does not open.
bool OpenMessage(const CryptoPP::RSA::PrivateKey& key, bool showDetails, int input, OpenedInput& opened) {
    try {
        opened.message = ReadMessageInput(input);
    } catch (const MessageError& e) {
        Report(e.what());
        return false;
    } catch (const std::bad_alloc&) {
        Report("not enough memory to hold the message");
        return false;
    }
    std::string reason;
    if (!OpenItem(opened.message, key, opened.contents, reason)) {
        Report(reason);
        return false;
    }
    if (showDetails) opened.details = DetailsOf(opened.contents);
    return true;
}

// A failed write leaves no part of the text in a regular file.
int WriteToStandardOutput(const char* data, size_t size) {
    MessageOutput output(STDOUT_FILENO);
    // Cleared so that the report below cannot name an error left over from an earlier call.
    errno = 0;
    output.Stream().write(data, static_cast<std::streamsize>(size));
    // Buffered bytes may meet a full disk only here, so the stream's state is checked after the
    // flush.
    output.Stream().flush();
    if (output.Stream().good()) return 0;
    // errno is read before CutBack, which could overwrite it.
    ReportWriteFailure(errno);
    output.CutBack();
    return 1;
}

int WriteToFile(const STLString& name, const char* data, size_t size) {
    const ReplaceResult result = ReplaceFileWith(name, data, size);
    if (result.stage == ReplaceResult::kDone) return 0;
    if (result.stage == ReplaceResult::kWrite)
        ReportWriteFailure(result.error);
    else
        ReportFileFailure("Failed to create file", name, std::strerror(result.error));
    return 1;
}

// A single run saves no file: it names them, and --to saves them.
void ReportFiles(const OpenedText& text) {
    for (size_t i = 0; i < text.files.size(); ++i)
        Report(FileLine(i + 1, text.files[i]) + ", not saved (--to FOLDER saves it)");
}

int OpenFrom(const CryptoPP::RSA::PrivateKey& key, const OpenCommandLine& line, int input) {
    OpenedInput opened;
    if (!OpenMessage(key, line.showDetails, input, opened)) return 1;
    const OpenedText text = ReadOpenedText(opened.contents, line.wholeDocument);
    if (!text.note.empty()) Report(text.note);
    if (line.showDetails)
        opened.details += FileDetails(text.files);
    else
        ReportFiles(text);
    // The pointer is taken after the file lines are appended, since appending can move the
    // string's buffer.
    const char* data = line.showDetails ? opened.details.data() : text.text.data();
    const size_t size = line.showDetails ? opened.details.size() : text.text.size();
    // Only text bound for a terminal is converted; details, redirected output and a named output
    // file get their bytes unchanged. Fewer than two positional arguments means no output file:
    // "in.msg" alone goes to standard output, "in.msg out.txt" to out.txt.
    if (line.positional.size() < 2 && !line.showDetails && OutputIsTerminal()) {
        const std::string shown = TerminalText(data, size);
        return WriteToStandardOutput(shown.data(), shown.size());
    }
    if (line.positional.size() < 2) return WriteToStandardOutput(data, size);
    return WriteToFile(line.positional[1], data, size);
}

}  // namespace

int RunOpenCommand(const OpenCommandLine& line) {
    CryptoPP::RSA::PrivateKey key;
    if (!ReadKey(line.keyFile, line.passphraseFile, key)) return 1;
    // Tested before the positional arguments are used, because in such a run the second name is
    // another input and not the output.
    if (line.Many()) return RunOpenMany(key, line);
    if (line.positional.empty()) return OpenFrom(key, line, STDIN_FILENO);

    const STLString& inputName = line.positional[0];
    const Descriptor input(open(inputName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen()) {
        ReportFileFailure("Failed to open file", inputName, std::strerror(errno));
        return 1;
    }
    // Checked before anything is written: otherwise the text would take the place of the message
    // it came from.
    if (line.positional.size() == 2 && NameSameRegularFile(inputName, line.positional[1])) {
        ReportFileFailure("Failed to create file", line.positional[1], "input file is output file");
        return 1;
    }
    return OpenFrom(key, line, input.get());
}
