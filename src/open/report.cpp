/*
 * Writes one line, made printable, to standard error and flushes it.
 */
#include "open/report.h"

#include <iostream>

#include "common/globals.h"
#include "format/printable_text.h"

void Report(const std::string& line) {
    std::cerr << gProgramName << ": " << PrintableText(line) << std::endl;
}
