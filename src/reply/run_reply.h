// scrivlet-reply's work: the reply block read from the opened text (for a
// follow-up, its conversation's), the reply written for its key, posted to
// the recipient's drop, which the block must name, and its text kept.
#pragma once

#include <string>

// Returns the exit status: 0 once the drop stored the reply and its text is
// kept, 1 for any failure.
int RunReply(const std::string& drop, const std::string& opened, const std::string& reply);
