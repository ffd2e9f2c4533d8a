// Expiry of conversations: a box whose folder was last modified (made,
// replied to, written back in: drop/box_store.h) keep-days or more ago is
// removed whole, and so is a ".pending-" or ".removing-" folder an hour old,
// which a drop ended mid-way left.
//
// Every request to the drop examines at most kBoxesCheckedPerRequest
// entries of the boxes' folder, from a random place in its listing, and
// removes at most kBoxesRemovedPerRequest of them; "scrivlet-drop --expire"
// examines them all.
#pragma once

#include <cstdint>
#include <string>

const long kBoxesCheckedPerRequest = 16;
const long kBoxesRemovedPerRequest = 4;

// Returns the number of boxes removed. `mostChecked` and `mostRemoved`
// bound the work; a negative bound is none.
long ExpireBoxes(const std::string& stateDir, long keepDays, int64_t now, long mostChecked, long mostRemoved);
