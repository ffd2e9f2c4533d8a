#include "drop/boxes/box_read.h"

#include <cerrno>

#include "drop/answers/drop_texts.h"
#include "drop/boxes/box_entries.h"
#include "drop/boxes/box_lock.h"
#include "drop/boxes/box_store.h"
#include "drop/boxes/secret_hash.h"

namespace {

Answer Conversation(const std::string& box) {
    Answer answer;
    answer.isConversation = true;
    if (!ReadBoxFile(box + "/key", answer.wrappedKey)) return Refusal(500, kNotStored);
    for (const BoxEntry& entry : BoxEntries(box)) {
        StoredReply reply;
        if (!ReadBoxFile(entry.path, reply.message)) break;
        reply.stored = entry.stored;
        reply.fromVisitor = entry.side == EntrySide::kVisitor;
        answer.replies.push_back(std::move(reply));
    }
    return answer;
}

}  // namespace

bool OpensBox(const std::string& stateDir, const std::string& id, const std::string& readSecret) {
    return SameHash(Sha256Hex(readSecret), StoredHash(BoxFolder(stateDir, id), "read"));
}

Answer ReadBox(const std::string& stateDir, const std::string& id, const std::string& readSecret) {
    if (!OpensBox(stateDir, id, readSecret)) return Refusal(404, kNoConversation);
    const std::string box = BoxFolder(stateDir, id);
    // Read whole, never while a reply is stored or the box taken away.
    const LockedBox locked(box, LockedBox::Mode::kShared);
    if (locked.Error() == ENOENT) return Refusal(404, kNoConversation);
    if (locked.Error() != 0) return Refusal(500, kNotStored);
    return Conversation(box);
}
