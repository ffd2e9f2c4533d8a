// The leading options as the writer and the opener both take them. An
// option is an argument that begins with "-"; its letter is the character
// after the "-". The key file is named as "-kNAME" or as "-k NAME"; in the
// second form the name may be empty but must not begin with "-".
#pragma once

#include <cstddef>
#include <string>

#include "common/stl_string.h"

const char kKeyFileNameMissing[] = "'k' option requires an file name argument";

bool IsOption(const char* argument);

// A lone "-" has no option letter; it is reported as "-" itself.
char OptionLetter(const char* argument);

// "Unsupported option 'x'", for an option letter the program does not take.
std::string UnsupportedOptionLine(char letter);

// Reads the key-file name of `argument`, which begins with "-k", into `name`;
// `following` is the argument after it, null when there is none. Returns
// how many arguments the option spans, 1 or 2, or 0 when it names no file.
size_t TakeKeyFileName(const char* argument, const char* following, STLString& name);
