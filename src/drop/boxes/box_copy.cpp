/*
 * Admits a visitor's copy by the read secret, checks it against the box's reply key and stores it
 * on the visitor's side. An unusable key, or a box gone before the lock, answers 404 just as a
 * wrong secret does.
 */
#include "drop/boxes/box_copy.h"

#include <cerrno>

#include "drop/answers/drop_texts.h"
#include "drop/boxes/box_lock.h"
#include "drop/boxes/box_read.h"
#include "drop/boxes/box_store.h"
#include "drop/message/message_check.h"
#include "drop/settings/drop_key.h"

Answer StoreCopy(const DropSettings& settings, const std::string& id, const std::string& readSecret,
                 const std::string& copy, EntryPlace place) {
    if (!OpensBox(settings.stateDir, id, readSecret)) return Refusal(404, kNoConversation);
    const std::string box = BoxFolder(settings.stateDir, id);
    DropKey key;
    if (!LoadReplyKey(box, key)) return Refusal(404, kNoConversation);
    const std::string fault = CheckDropMessage(copy, key);
    if (!fault.empty()) return Refusal(400, kNotForReplyKey + fault);
    // Held until StoreEntry has returned, since that picks the next place from the entries it
    // finds.
    const LockedBox locked(box, LockedBox::Mode::kExclusive);
    if (locked.Error() == ENOENT) return Refusal(404, kNoConversation);
    if (locked.Error() != 0) return BoxStoreFailure("lock", box, locked.Error());
    return StoreEntry(settings, box, locked.fd(), EntrySide::kVisitor, place, copy, kCopyKept);
}
