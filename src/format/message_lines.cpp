/*
 * Walks the caller's buffer one line at a time, holding offsets into it rather than copies;
 * Advance finds a line's bounds, trims its end and then takes off the quote prefix.
 */
#include "format/message_lines.h"

#include <cstring>
#include <string>

#include "format/message_error.h"
#include "format/printable_text.h"
#include "format/quote_prefix.h"

std::string_view WithoutTrailingSpace(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

MessageLines::MessageLines(char* data, size_t size) : data_(data), size_(size) {
    Advance();
}

void MessageLines::Advance() {
    ++number_;
    if (next_ >= size_) {
        atEnd_ = true;
        start_ = size_;
        length_ = 0;
        return;
    }
    start_ = next_;
    const char* end = static_cast<const char*>(std::memchr(data_ + start_, '\n', size_ - start_));
    const size_t stop = end == nullptr ? size_ : static_cast<size_t>(end - data_);
    // Without a final line feed, stop is size_ and next_ becomes size_ + 1, which the >= test
    // above still takes as the end.
    next_ = stop + 1;
    length_ = WithoutTrailingSpace({data_ + start_, stop - start_}).size();
    if (prefix_.empty()) return;
    std::string_view rest;
    if (!StripQuotePrefix(Line(), prefix_, rest))
        ThrowDamaged(number_,
                     "the line lacks the quote \"" + PrintableText(prefix_) + "\" the banner line has");
    // StripQuotePrefix gives a view into this line even when nothing follows the prefix, so the
    // subtraction holds.
    start_ = static_cast<size_t>(rest.data() - data_);
    length_ = rest.size();
}
