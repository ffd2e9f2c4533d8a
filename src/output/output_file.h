// The output file of a command-line run: created when missing, emptied when
// present.
#pragma once

#include <fcntl.h>

#include "common/stl_string.h"

inline int CreateOutputFile(const STLString& name) {
    return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
