// The items of one input. A mailbox (an input that begins with a "From "
// line) is cut before every line that begins with "From ", each part one
// item, the "From " line with it; any other input is one item. The input is
// read in steps and each item is handed over before the next is read, so no
// more than the largest item is held at once, whatever the mailbox's size.
#pragma once

#include <cstddef>
#include <string>

#include "common/stl_string.h"

class InputItems {
public:
    // `fd` stays the caller's. An item is held up to `mostItemBytes`.
    InputItems(int fd, size_t mostItemBytes);

    // Puts the next item in `item`, replacing what it held; false after the
    // last. `tooLarge` tells that the item ran past the bound: `item` then
    // holds its first bytes, and it is the last item: nothing more of the
    // input is read. Throws
    // MessageError with the line a person reads when a read fails.
    bool Next(STLString& item, bool& tooLarge);

private:
    // Reads more after what is not taken yet; false at the input's end.
    bool Fill();
    // The bytes not taken yet.
    size_t Unread() const { return buffer_.size() - start_; }
    void Take(size_t size, STLString& item, bool& tooLarge);
    // At the start of a line: whether it is a mailbox's "From " line.
    bool AtFromLine();

    int fd_;
    size_t most_;
    std::string buffer_;
    size_t start_ = 0;
    bool ended_ = false;
    bool begun_ = false;
    bool mailbox_ = false;
    bool stopped_ = false;  // an item ran past the bound: nothing more is read
};
