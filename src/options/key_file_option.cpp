/*
 * Recognizes leading options and finds the key file's name, attached to the option or in the
 * argument after it.
 */
#include "options/key_file_option.h"

bool IsOption(const char* argument) {
    return argument[0] == '-';
}

char OptionLetter(const char* argument) {
    return argument[1] == '\0' ? '-' : argument[1];
}

std::string UnsupportedOptionLine(char letter) {
    return std::string("Unsupported option '") + letter + "'";
}

size_t TakeKeyFileName(const char* argument, const char* following, STLString& name) {
    if (argument[2] != '\0') {
        name = argument + 2;
        return 1;
    }
    // On 0, `name` keeps what it held.
    if (following == nullptr || IsOption(following)) return 0;
    name = following;
    return 2;
}
