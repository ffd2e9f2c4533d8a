// Expiry of conversations: a box whose folder was last modified (made,
// replied to, written back in: drop/boxes/box_store.h) keep-days or more ago is
// removed whole, under its lock (drop/boxes/box_lock.h), after its time is read
// again under the lock; so is a ".pending-" or ".removing-" folder an hour
// old, which a drop ended mid-way left.
//
// Every request to the drop reads at most kEntriesReadPerRequest entries of
// the boxes' folder and removes at most kBoxesRemovedPerRequest boxes, so
// that a folder of any size costs a request the same. It goes on from where
// the last request stopped in the folder's listing, kept in the state
// folder's "expiry-place" (drop/boxes/expiry_place.h), and from the start after
// the end: requests go round the whole folder in turn.
// "scrivlet-drop --expire" reads every entry.
#pragma once

#include <cstdint>
#include <string>

const long kEntriesReadPerRequest = 16;
const long kBoxesRemovedPerRequest = 4;

struct ExpiryPass {
    long read = 0;     // entries of the boxes' folder read
    long removed = 0;  // boxes and left-over folders removed
};

// `mostRead` and `mostRemoved` bound the work; with a negative `mostRead`
// the whole listing is read from its start, and no place is kept.
ExpiryPass ExpireBoxes(const std::string& stateDir, long keepDays, int64_t now, long mostRead,
                       long mostRemoved);
