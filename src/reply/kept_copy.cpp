#include "reply/kept_copy.h"

#include <unistd.h>

#include <cerrno>

#include "reply/reply_texts.h"

KeptCopy::KeptCopy(const std::string& opened, const std::string& text)
    : opened_(opened),
      // Where no anonymous file can be made it is made at this exact name:
      // one this process alone uses.
      pending_(opened + ".reply-pending-" + std::to_string(getpid()), PendingFile::Naming::kAnonymous,
               PendingFile::OnSignal::kRemove) {
    error_ = pending_.CreateError();
    if (error_ == 0) error_ = pending_.Finish(text.data(), text.size());
}

int KeptCopy::Keep() {
    for (int number = 1; number <= kMostKeptCopies; ++number) {
        const std::string name = opened_ + ".reply-" + std::to_string(number) + ".txt";
        const int error = pending_.LinkTo(name);
        if (error == EEXIST) continue;
        if (error != 0) return error;
        pending_.Keep();
        name_ = name;
        return 0;
    }
    return EEXIST;
}
