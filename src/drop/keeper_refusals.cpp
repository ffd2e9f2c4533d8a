/*
 * Two refusals that log the precise reason to standard error while the sender sees only a fixed
 * text.
 */
#include "drop/keeper_refusals.h"

#include <iostream>

#include "common/globals.h"
#include "drop/drop_texts.h"

Answer NotSetUp(const std::string& reason) {
    std::cerr << gProgramName << ": " << reason << std::endl;
    return Refusal(500, kNotSetUp);
}

Answer NoRoom(const std::string& reason) {
    std::cerr << gProgramName << ": " << reason << std::endl;
    return Refusal(507, kNoRoom);
}
