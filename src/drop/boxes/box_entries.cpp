/*
 * Lists a box's messages in order and adds new ones. BoxEntries probes place after place through
 * FindEntry, and StoreEntry relies on that listing both for the bounds and for the next place, so
 * its caller must hold the exclusive lock throughout. LoadReplyKey stands apart: it turns the
 * box's public file into the key that a message is checked against before it is stored.
 */
#include "drop/boxes/box_entries.h"

#include <cryptopp/cryptlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "crypt/public_key.h"
#include "drop/answers/drop_texts.h"
#include "drop/boxes/box_store.h"
#include "posix/folder_sync.h"
#include "posix/pending_file.h"

std::string EntryName(long number, EntrySide side) {
    return side == EntrySide::kVisitor ? "sent-" + std::to_string(number) : ReplyName(number);
}

namespace {

// The entry at `number`, when the box holds one there.
bool FindEntry(const std::string& box, long number, BoxEntry& entry) {
    for (const EntrySide side : {EntrySide::kRecipient, EntrySide::kVisitor}) {
        const std::string path = box + "/" + EntryName(number, side);
        struct stat status;
        // lstat does not follow links, so a symbolic link or a folder under an entry's name counts
        // as absent.
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        entry = {number, side, path, static_cast<long long>(status.st_size),
                 static_cast<int64_t>(status.st_mtime)};
        return true;
    }
    return false;
}

}  // namespace

std::vector<BoxEntry> BoxEntries(const std::string& box) {
    std::vector<BoxEntry> entries;
    BoxEntry entry;
    if (FindEntry(box, 0, entry) && entry.side == EntrySide::kVisitor) entries.push_back(entry);
    // The listing ends at the first place with neither file, so a gap would hide everything after
    // it.
    for (long number = 1;
         static_cast<long>(entries.size()) <= kLargestRepliesPerBox && FindEntry(box, number, entry);
         ++number)
        entries.push_back(entry);
    return entries;
}

bool LoadReplyKey(const std::string& box, DropKey& key) {
    std::string line;
    if (!ReadBoxFile(box + "/public", line) || line.empty() || line.back() != '\n') return false;
    line.pop_back();
    const ParsedKeyLine parsed = ParseKeyLine(line, KeyHexReading::kFirstSight);
    if (parsed.fault != KeyLineFault::kNone) return false;
    // Set before the key itself is loaded, so a false answer may leave `key` half filled.
    key.line = parsed.line;
    try {
        key.modulusBytes = LoadPublicKey(key.line.hex).FixedCiphertextLength();
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    return true;
}

Answer StoreEntry(const DropSettings& settings, const std::string& box, int folder, EntrySide side,
                  EntryPlace place, const std::string& message, const char* stored) {
    const std::vector<BoxEntry> held = BoxEntries(box);
    const bool openingHeld = !held.empty() && held.front().number == 0;
    if (place == EntryPlace::kOpening && openingHeld) return Refusal(409, kOpeningCopyKept);
    long long bytes = static_cast<long long>(message.size());
    for (const BoxEntry& each : held) bytes += each.size;
    if (static_cast<long>(held.size()) + 1 > settings.repliesPerBox || bytes > settings.bytesPerBox)
        return Refusal(507, kBoxFull);
    // Counts on from the last place, not from the number of entries: sent-0, reply-1 and sent-2
    // are three entries, yet the next place is 3, and 4 would leave a gap. With sent-0 alone it is
    // 1.
    const long number = place == EntryPlace::kOpening ? 0 : held.empty() ? 1 : held.back().number + 1;
    const std::string path = box + "/" + EntryName(number, side);
    PendingFile file(path, PendingFile::Naming::kAnonymous);
    if (const int error = file.CreateError()) return BoxStoreFailure("write", path, error);
    if (settings.group && fchown(file.fd(), static_cast<uid_t>(-1), *settings.group) != 0)
        return BoxStoreFailure("give the group to", path, errno);
    // Unlike a mode given when a file is created, this one is not narrowed by the umask.
    if (fchmod(file.fd(), 0640) != 0) return BoxStoreFailure("give the mode to", path, errno);
    if (const int error = file.Finish(message.data(), message.size()))
        return BoxStoreFailure("write", path, error);
    if (const int error = file.LinkTo(path)) return BoxStoreFailure("write", path, error);
    if (const int error = SyncFolder(folder)) return BoxStoreFailure("flush the folder", box, error);
    // Reached only once the folder is flushed, so each failure above returns with the file not
    // kept.
    file.Keep();
    return Refusal(200, stored);
}
