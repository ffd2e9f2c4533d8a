// Points a standard stream at a string for the life of the object, so code
// that writes to std::cout or std::cerr, or reads std::cin, can run in-process.
#pragma once

#include <ios>
#include <sstream>
#include <string>

class StreamCapture {
public:
    explicit StreamCapture(std::ios& stream, const std::string& input = std::string())
        : stream_(stream), buffer_(input), saved_(stream.rdbuf(&buffer_)) {
        stream_.clear();
    }
    ~StreamCapture() {
        stream_.rdbuf(saved_);
        stream_.clear();
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ios& stream_;
    std::stringbuf buffer_;
    std::streambuf* saved_;
};
