#pragma once

#include "common/stl_string.h"

// True when both names lead to one regular file (the same device and inode),
// whatever links lie between. Opening the output empties it, so such an
// input would be destroyed before it is read. Devices and pipes are never the
// same file here: opening them for writing takes nothing away.
bool NameSameRegularFile(const STLString& input, const STLString& output);
