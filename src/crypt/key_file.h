// Key file: only its first line is used, cut after 2047 characters and ended
// by the first NUL byte (keyline/key_file_line.h). The rest of the file is
// never read.
#pragma once

#include "common/stl_string.h"

// Reads the first line of the named file and accepts it with ParseKeyText.
// On failure writes one line to standard error and returns false.
bool ReadKeyFile(const STLString& fileName);
