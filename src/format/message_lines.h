// The input seen as numbered lines, as people hand messages over: line feed
// or CR LF line ends, and trailing white space that a mail program or an
// editor may have added, neither of which counts.
#pragma once

#include <cstddef>
#include <string_view>

class MessageLines {
public:
    // Stands on the first line, if there is one.
    MessageLines(char* data, size_t size);

    bool AtEnd() const { return atEnd_; }
    void Advance();
    // The current line without its end and trailing white space. Its bytes
    // may be overwritten in place; Advance does not read them again.
    std::string_view Line() const { return {data_ + start_, length_}; }
    char* LineData() const { return data_ + start_; }
    // 1 for the first line of the input; one past the last line at the end.
    size_t Number() const { return number_; }

private:
    char* data_;
    size_t size_;
    size_t next_ = 0;
    size_t start_ = 0;
    size_t length_ = 0;
    size_t number_ = 0;
    bool atEnd_ = false;
};
