// scrivlet-reply's work: the reply block read from the opened text, the
// reply written for its key, posted to its drop, and its text kept.
#pragma once

#include <string>

// Returns the exit status: 0 once the drop stored the reply and its text is
// kept, 1 for any failure.
int RunReply(const std::string& opened, const std::string& reply);
