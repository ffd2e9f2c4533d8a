#include "drop/boxes/box_reply.h"

#include <cerrno>

#include "drop/answers/drop_texts.h"
#include "drop/boxes/box_entries.h"
#include "drop/boxes/box_lock.h"
#include "drop/boxes/box_store.h"
#include "drop/boxes/secret_hash.h"
#include "drop/message/message_check.h"
#include "drop/settings/drop_key.h"

Answer StoreReply(const DropSettings& settings, const std::string& id, const std::string& token,
                  const std::string& message) {
    const std::string box = BoxFolder(settings.stateDir, id);
    if (!SameHash(Sha256Hex(token), StoredHash(box, "token"))) return Refusal(403, kNotThisConversation);
    DropKey key;
    if (!LoadReplyKey(box, key)) return Refusal(500, kNotStored);
    const std::string fault = CheckDropMessage(message, key);
    if (!fault.empty()) return Refusal(400, kNotForReplyKey + fault);
    const LockedBox locked(box, LockedBox::Mode::kExclusive);
    // The box expired while the reply was checked.
    if (locked.Error() == ENOENT) return Refusal(403, kNotThisConversation);
    if (locked.Error() != 0) return BoxStoreFailure("lock", box, locked.Error());
    return StoreEntry(settings, box, locked.fd(), EntrySide::kRecipient, EntryPlace::kNext, message,
                      kReplyStored);
}
