/*
 * Writes the reason, prefixed with the program's name, to standard error and gives the sender only
 * a fixed line.
 */
#include "drop/answers/keeper_refusals.h"

#include <iostream>

#include "common/globals.h"
#include "drop/answers/drop_texts.h"

Answer NotSetUp(const std::string& reason) {
    std::cerr << gProgramName << ": " << reason << std::endl;
    return Refusal(500, kNotSetUp);
}

Answer NoRoom(const std::string& reason) {
    std::cerr << gProgramName << ": " << reason << std::endl;
    return Refusal(507, kNoRoom);
}
