// The input seen as numbered lines, as people hand messages over: line feed
// or CR LF line ends, and trailing white space that a mail program or an
// editor may have added, neither of which counts; once a quote prefix is set,
// lines are seen without it.
#pragma once

#include <cstddef>
#include <string_view>

// `line` without the white space that ends it: spaces, tabs and CRs.
std::string_view WithoutTrailingSpace(std::string_view line);

class MessageLines {
public:
    // Stands on the first line, if there is one.
    MessageLines(char* data, size_t size);

    bool AtEnd() const { return atEnd_; }
    // Throws MessageError when a quote prefix is set and the next line lacks
    // it: a message is quoted as a whole or not at all.
    void Advance();
    // From the next line on, every line must carry `prefix` (which stays the
    // caller's), and Line() is what follows it.
    void QuoteWith(std::string_view prefix) { prefix_ = prefix; }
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
    std::string_view prefix_;
};
