// Where the last request's expiry stopped in the listing of the boxes'
// folder: a position telldir gave, in the state folder's "expiry-place".
// Linux's file systems keep a folder's positions valid from one opening to
// the next (NFS relies on it). The place is only a hint, so it is written
// without a flush and without a lock: a place lost, stale or torn by two
// requests at once only moves where the next pass starts, and the daily
// "scrivlet-drop --expire" reads every entry anyway.
#pragma once

#include <string>

// The place kept, or 0 (the listing's start) when there is none.
long ReadExpiryPlace(const std::string& stateDir);

// Keeps `place`; a failure is left for the next pass, which then starts
// from an older place.
void KeepExpiryPlace(const std::string& stateDir, long place);
