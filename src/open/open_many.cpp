#include "open/open_many.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "conversation/conversation_index.h"
#include "format/message_error.h"
#include "format/printable_text.h"
#include "format/reply_block.h"
#include "open/files_beside.h"
#include "open/input_items.h"
#include "open/item_opener.h"
#include "open/maildir_messages.h"
#include "open/message_input.h"
#include "open/opened_text.h"
#include "open/report.h"
#include "open/terminal_text.h"
#include "open/text_folder.h"
#include "open/written_date.h"
#include "posix/descriptor.h"
#include "posix/write_all.h"

namespace {

const char kStandardInput[] = "standard input";

struct ManyRun {
    const CryptoPP::RSA::PrivateKey& key;
    const OpenCommandLine& line;
    std::optional<TextFolder> folder;
    bool shownBefore = false;
    // Standard output is a terminal (open/terminal_text.h).
    bool terminal = false;
    // One buffer for every item: it grows to the largest and is reused.
    STLString item;
};

std::string FilesPhrase(size_t files) {
    if (files == 0) return "";
    return " and " + std::to_string(files) + (files == 1 ? " file" : " files");
}

std::string KeyIdPhrase(const std::string& keyId) {
    return keyId.empty() ? "no key ID" : "key ID \"" + keyId + "\"";
}

// The header line, the text or its details, and what separates it from the
// text before.
std::string Shown(const ManyRun& run, const std::string& label, const MessageContents& contents,
                  const OpenedText& text) {
    std::string shown = run.shownBefore ? "\n" : "";
    shown += PrintableText("==> " + label + ": " + KeyIdPhrase(contents.keyId) + ", written " +
                           FormatUtc(contents.writtenAt) + " <==") +
             "\n";
    if (run.line.showDetails) return shown + DetailsOf(contents) + FileDetails(text.files);
    if (run.terminal) return shown + MarkedTerminalText(text.text.data(), text.text.size());
    shown.append(text.text);
    if (!text.text.empty() && text.text.back() != '\n') shown += '\n';
    return shown;
}

// Under --to, the text and its files are kept together or not at all.
int SaveInFolder(ManyRun& run, const MessageContents& contents, const OpenedText& text, std::string& savedAs,
                 std::vector<std::string>& filePaths) {
    const bool eml = run.line.wholeDocument && BeginsAsMimeDocument(text.text);
    if (const int error = run.folder->Save(contents.writtenAt, text.text.data(), text.text.size(), savedAs,
                                           eml ? ".eml" : ".txt"))
        return error;
    FilesBeside files(savedAs);
    if (const int error = files.Save(text.files, filePaths)) {
        savedAs.clear();
        filePaths.clear();
        return error;
    }
    files.Keep();
    return 0;
}

// A first message that asks for replies: its conversation is kept in the
// folder of --to before its text is, so that scrivlet-reply can answer a
// follow-up saved there (conversation/conversation_index.h). The block ends
// the text part of a message with files.
bool KeepItsConversation(const ManyRun& run, const OpenedText& text, std::string& reason) {
    const auto block = ReadReplyBlock(text.text);
    if (!block) return true;
    const int error = KeepConversation(run.line.toFolder, *block);
    if (error == 0) return true;
    reason = "failed to keep its conversation in '" + ConversationsPath(run.line.toFolder) +
             "': " + std::strerror(error);
    return false;
}

// Writes the opened text where it goes; false with the reason when it could
// not be written. `savedAs` is the file's name under --to.
bool Deliver(ManyRun& run, const std::string& label, const MessageContents& contents, const OpenedText& text,
             std::string& savedAs, std::vector<std::string>& filePaths, std::string& reason) {
    if (run.folder) {
        if (!KeepItsConversation(run, text, reason)) return false;
        const int error = SaveInFolder(run, contents, text, savedAs, filePaths);
        if (error == 0) return true;
        reason = "failed to write the text in '" + run.line.toFolder + "': " + std::strerror(error);
        return false;
    }
    const std::string shown = Shown(run, label, contents, text);
    run.shownBefore = true;
    const int error = WriteAll(STDOUT_FILENO, shown.data(), shown.size());
    if (error == 0) return true;
    reason = std::string("failed to write the text: ") + std::strerror(error);
    return false;
}

// Opens the item in run.item and reports on it in one line.
bool OpenOne(ManyRun& run, const std::string& source, size_t number, bool tooLarge) {
    const std::string label = source + " #" + std::to_string(number);
    MessageContents contents;
    std::string reason;
    if (tooLarge) {
        Report(label + ": " + StreamTooLargeLine());
        return false;
    }
    if (!OpenItem(run.item, run.key, contents, reason)) {
        Report(label + ": " + reason);
        return false;
    }
    const OpenedText text = ReadOpenedText(contents, run.line.wholeDocument);
    if (!text.note.empty()) Report(label + ": " + text.note);
    std::string savedAs;
    std::vector<std::string> filePaths;
    if (!Deliver(run, label, contents, text, savedAs, filePaths, reason)) {
        Report(label + ": " + reason);
        return false;
    }
    Report(label + ": written " + FormatUtc(contents.writtenAt) + ", " + std::to_string(text.text.size()) +
           " bytes" + FilesPhrase(text.files.size()) + (savedAs.empty() ? "" : ", saved as " + savedAs));
    for (size_t i = 0; i < text.files.size(); ++i)
        Report(label + ": " + FileLine(i + 1, text.files[i]) +
               (filePaths.empty() ? ", not saved (--to FOLDER saves it)" : ", saved as " + filePaths[i]));
    return true;
}

// A regular file's items are bounded by its size, which its owner chose; a
// stream's as a single run bounds it.
size_t MostItemBytes(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return kMostStreamBytes;
    return std::max(static_cast<size_t>(status.st_size), kMostStreamBytes);
}

bool OpenInput(ManyRun& run, int fd, const std::string& source) {
    InputItems items(fd, MostItemBytes(fd));
    bool allOpened = true;
    size_t number = 0;
    bool tooLarge = false;
    try {
        while (items.Next(run.item, tooLarge))
            allOpened = OpenOne(run, source, ++number, tooLarge) && allOpened;
    } catch (const MessageError& e) {
        Report(source + ": " + e.what());
        allOpened = false;
    } catch (const std::bad_alloc&) {
        Report(source + ": not enough memory to hold the message");
        allOpened = false;
    }
    return allOpened;
}

bool OpenFile(ManyRun& run, const std::string& name) {
    const Descriptor input(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen()) {
        Report("Failed to open file '" + name + "': " + std::strerror(errno));
        return false;
    }
    return OpenInput(run, input.get(), name);
}

// A maildir's new message, opened as it is now, not as it was listed.
bool OpenMaildirFile(ManyRun& run, const std::string& maildir, const std::string& name, struct stat& opened) {
    const std::string path = maildir + "/new/" + name;
    Descriptor input;
    const int error = OpenNewMessage(maildir, name, input, opened);
    if (error == kNotRegularFile || error == ELOOP) {
        Report(path + ": not a regular file any more; it was left where it is");
        return false;
    }
    if (error != 0) {
        Report("Failed to open file '" + path + "': " + std::strerror(error));
        return false;
    }
    return OpenInput(run, input.get(), path);
}

// A message moves to cur/ only once its text is in the folder of --to, and
// only while its name is still the file that was opened.
bool OpenMaildir(ManyRun& run, const std::string& maildir) {
    std::vector<std::string> names;
    if (const int error = NewMessages(maildir, names)) {
        Report("Failed to open folder '" + maildir + "/new': " + std::strerror(error));
        return false;
    }
    if (names.empty()) Report(maildir + "/new: no new messages");
    bool allOpened = true;
    for (const std::string& name : names) {
        struct stat opened;
        if (!OpenMaildirFile(run, maildir, name, opened)) {
            allOpened = false;
            continue;
        }
        if (!run.folder) continue;
        if (const int error = MarkSeen(maildir, name, opened)) {
            const std::string why = error == ESTALE ? "another file took its name" : std::strerror(error);
            Report(maildir + "/new/" + name +
                   ": the text was saved, but the message was not moved to cur/: " + why);
            allOpened = false;
        }
    }
    return allOpened;
}

}  // namespace

int RunOpenMany(const CryptoPP::RSA::PrivateKey& key, const OpenCommandLine& line) {
    ManyRun run{key, line, std::nullopt, false, OutputIsTerminal(), {}};
    if (!line.toFolder.empty()) {
        run.folder.emplace(line.toFolder);
        if (const int error = run.folder->CreateError()) {
            Report("Failed to create folder '" + line.toFolder + "': " + std::strerror(error));
            return 1;
        }
    }
    bool allOpened = true;
    for (const std::string& maildir : line.maildirs) allOpened = OpenMaildir(run, maildir) && allOpened;
    for (const std::string& name : line.positional) allOpened = OpenFile(run, name) && allOpened;
    if (line.maildirs.empty() && line.positional.empty())
        allOpened = OpenInput(run, STDIN_FILENO, kStandardInput);
    return allOpened ? 0 : 1;
}
