// Flushing a folder to the disk, so that a name linked or renamed into it
// outlives a crash as the file's bytes do.
#pragma once

#include <string>

// Returns 0, or the errno value of the step that failed.
int SyncFolder(const std::string& path);
int SyncFolder(int folder);
