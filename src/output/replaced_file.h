// An output file that appears whole or not at all. The bytes go to a new
// file beside it (created exclusively, mode 0600, so that no other user can
// read the text while it is written) which is renamed over the output once
// every byte is written and flushed to the disk. Until then an existing output
// keeps its bytes, and a missing one stays missing.
//
// An existing output keeps what a user of cp, which writes into the file,
// would expect: its mode, and its owner and group where the system lets the
// caller give them (root, or a group the caller belongs to). A symbolic link
// is followed and the file it leads to replaced; the link stays. Hard links
// are the exception: only the named link gets the new bytes, other names of
// the old file keep the old ones. Outputs that are no regular file (a device,
// a pipe) are written in place, as cp does.
#pragma once

#include <cstddef>

#include "common/stl_string.h"

struct ReplaceResult {
    enum Stage { kDone, kCreate, kWrite };
    Stage stage = kDone;
    int error = 0;  // the errno value of the failed step
};

// Writes the `size` bytes at `data` as the whole content of `name`. On
// failure nothing of them remains anywhere.
ReplaceResult ReplaceFileWith(const STLString& name, const char* data, size_t size);
