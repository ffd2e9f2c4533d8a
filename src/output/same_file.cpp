/*
 * Asks stat, which follows symbolic links, about both names; if either call fails, the answer is
 * false.
 */
#include "output/same_file.h"

#include <sys/stat.h>

bool NameSameRegularFile(const STLString& input, const STLString& output) {
    struct stat in;
    struct stat out;
    if (stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) return false;
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}
