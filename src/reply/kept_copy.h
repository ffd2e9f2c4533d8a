// The reply's text kept beside the opened text it answers, so that the
// organisation can read what it sent: OPENED.reply-1.txt, or the next
// number not taken, mode 0600. The text is written and flushed to the disk
// before the reply goes out, so that a full disk stops the reply before the
// drop has it; the copy takes its name only once the drop has stored the
// reply, and never replaces a file.
#pragma once

#include <string>

#include "posix/pending_file.h"

class KeptCopy {
public:
    // Writes `text` into a pending file beside `opened`.
    KeptCopy(const std::string& opened, const std::string& text);
    // 0, or the errno value of the failed creation or write.
    int Error() const { return error_; }
    // Puts the copy at the first free name; returns 0 or an errno value.
    int Keep();
    // The name it was kept at.
    const std::string& name() const { return name_; }

private:
    std::string opened_;
    PendingFile pending_;
    int error_ = 0;
    std::string name_;
};
