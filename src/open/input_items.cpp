#include "open/input_items.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "format/message_error.h"

namespace {

const size_t kStepSize = size_t{64} << 10;
const char kFromLine[] = "From ";
const size_t kFromLineSize = sizeof kFromLine - 1;

}  // namespace

InputItems::InputItems(int fd, size_t mostItemBytes) : fd_(fd), most_(mostItemBytes) {}

bool InputItems::Fill() {
    if (ended_) return false;
    buffer_.erase(0, start_);
    start_ = 0;
    const size_t had = buffer_.size();
    buffer_.resize(had + kStepSize);
    ssize_t got = -1;
    do {
        got = read(fd_, &buffer_[had], kStepSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        buffer_.resize(had);
        throw MessageError(std::string("failed to read the message: ") + std::strerror(error));
    }
    buffer_.resize(had + static_cast<size_t>(got));
    ended_ = got == 0;
    return !ended_;
}

void InputItems::Take(size_t size, STLString& item, bool& tooLarge) {
    const size_t room = most_ > item.size() ? most_ - item.size() : 0;
    if (size > room) tooLarge = true;
    item.append(buffer_.data() + start_, size < room ? size : room);
    start_ += size;
}

bool InputItems::AtFromLine() {
    while (Unread() < kFromLineSize && Fill()) {
    }
    return Unread() >= kFromLineSize && buffer_.compare(start_, kFromLineSize, kFromLine) == 0;
}

bool InputItems::Next(STLString& item, bool& tooLarge) {
    item.clear();
    tooLarge = false;
    if (!begun_) {
        begun_ = true;
        mailbox_ = AtFromLine();
        if (!mailbox_) {
            // The whole input is the one item. Room for all of it at once,
            // touched only as it is read, spares the copies of a growing
            // item: a large message is then held once.
            item.reserve(most_);
            do Take(Unread(), item, tooLarge);
            while (!tooLarge && Fill());
            return true;
        }
    }
    if (!mailbox_ || stopped_ || (Unread() == 0 && !Fill())) return false;
    bool lineStart = true;
    for (;;) {
        if (lineStart && !item.empty() && AtFromLine()) return true;
        if (Unread() == 0 && !Fill()) return true;
        const void* found = std::memchr(&buffer_[start_], '\n', Unread());
        lineStart = found != nullptr;
        const size_t size = found == nullptr
                                ? Unread()
                                : static_cast<size_t>(static_cast<const char*>(found) - &buffer_[start_]) + 1;
        Take(size, item, tooLarge);
        // Past the bound the input is no mailbox the bound was made for:
        // reading on, to the next "From " line, could take for ever.
        if (tooLarge) {
            stopped_ = true;
            return true;
        }
    }
}
