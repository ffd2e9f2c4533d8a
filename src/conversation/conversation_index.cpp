/*
 * Stores conversations as lines of a small text file and looks them up by box. Both directions
 * read the whole file with ReadWhole and parse it line by line through ForEachLine and ReadEntry.
 * KeepConversation rebuilds the contents in memory under the folder's lock and then swaps the file
 * by a rename. FindConversation takes no lock, because the rename shows it either the old file or
 * the new one.
 */
#include "conversation/conversation_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "keyline/key_line.h"
#include "posix/descriptor.h"
#include "posix/folder_sync.h"
#include "posix/pending_file.h"

namespace {

// The file's bytes, up to the bound; a missing file is empty.
int ReadWhole(const std::string& path, std::string& bytes) {
    bytes.clear();
    // O_NOFOLLOW makes a symbolic link at this name an error, and O_NONBLOCK keeps the open from
    // waiting on a FIFO that has no writer.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.IsOpen()) return errno == ENOENT ? 0 : errno;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes.append(chunk, static_cast<size_t>(got));
        // Tested after each chunk, so memory use passes the bound by less than one chunk.
        if (bytes.size() > kLargestConversationsFile) return EFBIG;
    }
}

// The next field of `line` up to a space (the last one to the line's end).
std::string_view Field(std::string_view& line) {
    const size_t end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    // Takes the space along with the field, so two spaces in a row give an empty field, which
    // ReadEntry refuses.
    line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    return field;
}

bool IsHexDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A line of the file as a block; nothing for a line that is not one.
std::optional<ReplyBlock> ReadEntry(std::string_view line) {
    ReplyBlock block;
    block.box = Field(line);
    block.token = Field(line);
    block.keyHex = Field(line);
    // Whatever follows the third space is the drop; a fifth field would leave a space in it and
    // fail the test below.
    block.drop = std::string(line);
    if (!IsLowerHexOf(block.box, kBoxIdDigits) || !IsLowerHexOf(block.token, kReplyTokenDigits) ||
        !IsHexDigits(block.keyHex) || block.drop.empty() || block.drop.find(' ') != std::string::npos)
        return std::nullopt;
    // The file does not store the key line, so it is put together again from the hex.
    block.keyLine = std::string(kKeyLinePrefix) + kReplyKeyId + ":" + block.keyHex;
    return block;
}

// Calls `each` with every line of `bytes`, without its line feed.
template <typename Each>
void ForEachLine(std::string_view bytes, Each each) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        // Without a line feed `end` is npos and the rest of the bytes counts as the last line.
        each(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
}

}  // namespace

std::string ConversationsPath(const std::string& folder) {
    return folder + "/" + kConversationsFile;
}

int KeepConversation(const std::string& folder, const ReplyBlock& block) {
    // The folder's lock keeps two runs from each losing the other's line.
    const Descriptor locked(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!locked.IsOpen()) return errno;
    while (flock(locked.get(), LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    const std::string path = ConversationsPath(folder);
    std::string before;
    // Read only once the lock is held, or a line added by another run in between would be lost.
    if (const int error = ReadWhole(path, before)) return error;
    std::string after;
    ForEachLine(before, [&after, &block](std::string_view line) {
        const auto entry = ReadEntry(line);
        // Leaves out the old line of the same box, and also any line that does not parse.
        if (entry && entry->box != block.box) after.append(line).append("\n");
    });
    after += block.box + " " + block.token + " " + block.keyHex + " " + block.drop + "\n";
    // Checked before the new file is made, so a refusal leaves the old one in place.
    if (after.size() > kLargestConversationsFile) return EFBIG;
    // The new file lies in the same folder, since a rename cannot cross file systems.
    PendingFile pending(path + "-XXXXXX", PendingFile::Naming::kFresh, PendingFile::OnSignal::kRemove);
    if (const int error = pending.CreateError()) return error;
    if (const int error = pending.Finish(after.data(), after.size())) return error;
    if (const int error = pending.RenameTo(path)) return error;
    // The rename is a change to the folder, so the folder is synced after it.
    return SyncFolder(locked.get());
}

FoundConversation FindConversation(const std::string& folder, std::string_view box) {
    FoundConversation found;
    std::string bytes;
    found.error = ReadWhole(ConversationsPath(folder), bytes);
    if (found.error != 0) return found;
    ForEachLine(bytes, [&found, box](std::string_view line) {
        auto entry = ReadEntry(line);
        // No early stop: if a box occurs twice, the later line wins.
        if (entry && entry->box == box) found.block = std::move(entry);
    });
    return found;
}
