// Where the first message in an input ends, found while the input still
// arrives: at its closing "*" line, behind the banner's quote prefix. A
// reader that stops there never waits on a pipe that stays open after the
// message, and never holds what follows it.
#pragma once

#include <cstddef>
#include <string>

class FirstMessageEnd {
public:
    // Looks at the whole lines among the `size` bytes at `data` (the same
    // input, grown since the last call) that it has not seen yet. Returns the
    // offset just past the line that ends the message, or kNotYet. A line
    // that lacks the banner's quote prefix ends the message too: it cannot
    // be opened past that line.
    size_t Scan(const char* data, size_t size);

    static const size_t kNotYet = static_cast<size_t>(-1);

private:
    // Decides on one line, without its line feed; true when it ends the
    // message.
    bool EndsMessage(const char* line, size_t length);

    size_t scanned_ = 0;   // where the line that has not ended yet begins
    size_t searched_ = 0;  // how far that line was searched for its line feed
    bool inMessage_ = false;
    std::string prefix_;
};
