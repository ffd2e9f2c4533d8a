// The opener's lines on standard error: "PROGRAM: LINE". Every line may
// carry a key ID from a message or a file name, so none reaches the
// terminal with its control characters.
#pragma once

#include <string>

void Report(const std::string& line);
