/*
 * Takes a reply to a conversation from its token to a stored file. StoreReply compares the token's
 * hash with the box's, loads the reply key and checks the message against it, then takes the
 * exclusive lock and hands over to StoreNext. That counts the replies held, tests both bounds and
 * writes the next number. Counting and linking must stay under one lock, for two replies counting
 * at once would choose the same name.
 */
#include "drop/box_reply.h"

#include <cryptopp/cryptlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "common/globals.h"
#include "crypt/public_key.h"
#include "drop/box_fields.h"
#include "drop/box_lock.h"
#include "drop/box_store.h"
#include "drop/drop_key.h"
#include "drop/drop_texts.h"
#include "drop/message_check.h"
#include "drop/secret_hash.h"
#include "posix/folder_sync.h"
#include "posix/pending_file.h"

namespace {

// The box's reply key as the drop checks a message for it.
bool LoadReplyKey(const std::string& box, DropKey& key) {
    // The last line feed is required, so a file cut short before it is refused. On false `key` may
    // already hold the line and must not be used.
    std::string line;
    if (!ReadBoxFile(box + "/public", line) || line.empty() || line.back() != '\n') return false;
    line.pop_back();
    const ParsedKeyLine parsed = ParseKeyLine(line, KeyHexReading::kFirstSight);
    if (parsed.fault != KeyLineFault::kNone) return false;
    key.line = parsed.line;
    try {
        // An RSA ciphertext is as long as the modulus: 256 bytes for a key of 2048 bits.
        key.modulusBytes = LoadPublicKey(key.line.hex).FixedCiphertextLength();
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    return true;
}

struct Held {
    long replies = 0;
    long long bytes = 0;
};

Held HeldIn(const std::string& box) {
    Held held;
    struct stat status;
    // Replies are numbered from 1 without gaps, so the first missing name ends the count.
    while (held.replies <= kLargestRepliesPerBox &&
           lstat((box + "/" + ReplyName(held.replies + 1)).c_str(), &status) == 0) {
        ++held.replies;
        held.bytes += status.st_size;
    }
    return held;
}

// Under the box's lock: the next reply's number is free until it is linked.
Answer StoreNext(const DropSettings& settings, const std::string& box, int folder,
                 const std::string& message) {
    const Held held = HeldIn(box);
    // Reaching a bound is allowed, passing it is not: with repliesPerBox 50 the 50th reply is
    // stored and the 51st refused.
    if (held.replies + 1 > settings.repliesPerBox ||
        held.bytes + static_cast<long long>(message.size()) > settings.bytesPerBox)
        return Refusal(507, kBoxFull);
    const std::string path = box + "/" + ReplyName(held.replies + 1);
    PendingFile file(path, PendingFile::Naming::kAnonymous);
    if (const int error = file.CreateError()) return BoxStoreFailure("write", path, error);
    if (settings.group && fchown(file.fd(), static_cast<uid_t>(-1), *settings.group) != 0)
        return BoxStoreFailure("give the group to", path, errno);
    if (fchmod(file.fd(), 0640) != 0) return BoxStoreFailure("give the mode to", path, errno);
    if (const int error = file.Finish(message.data(), message.size()))
        return BoxStoreFailure("write", path, error);
    // Group, mode and content are set before the name appears, so a reader going by names does not
    // meet a half-written reply.
    if (const int error = file.LinkTo(path)) return BoxStoreFailure("write", path, error);
    if (const int error = SyncFolder(folder)) return BoxStoreFailure("flush the folder", box, error);
    file.Keep();
    return Refusal(200, kReplyStored);
}

}  // namespace

Answer StoreReply(const DropSettings& settings, const std::string& id, const std::string& token,
                  const std::string& message) {
    const std::string box = BoxFolder(settings.stateDir, id);
    if (!SameHash(Sha256Hex(token), StoredHash(box, "token"))) return Refusal(403, kNotThisConversation);
    DropKey key;
    if (!LoadReplyKey(box, key)) return Refusal(500, kNotStored);
    const std::string fault = CheckDropMessage(message, key);
    if (!fault.empty()) return Refusal(400, kNotForReplyKey + fault);
    // The key and the message are checked before this, so that the lock is held only for counting
    // and writing.
    const LockedBox locked(box, LockedBox::Mode::kExclusive);
    // The box expired while the reply was checked.
    if (locked.Error() == ENOENT) return Refusal(403, kNotThisConversation);
    if (locked.Error() != 0) return BoxStoreFailure("lock", box, locked.Error());
    return StoreNext(settings, box, locked.fd(), message);
}
