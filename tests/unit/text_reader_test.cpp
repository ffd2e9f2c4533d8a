// Reading the whole input: regular files in one go, streams that cannot seek
// in steps, and the read error that the program reports.
#include "crypt/text_reader.h"

#include <cryptopp/files.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace {

// Hands out its bytes in small reads and cannot seek, like a pipe; fails
// instead of ending when `failAtEnd` is set.
class PipeLikeBuffer : public std::streambuf {
public:
    PipeLikeBuffer(std::string bytes, bool failAtEnd) : bytes_(std::move(bytes)), failAtEnd_(failAtEnd) {}

protected:
    // The stream calls this when the bytes last handed out are used up. Seventeen bytes, for
    // example, arrive as 7, 7 and 3. Seeking is not overridden, and the base class answers it with
    // failure.
    int_type underflow() override {
        if (at_ == bytes_.size()) {
            // The input stream catches this exception and sets its badbit, which is how a failing
            // device looks to the reader.
            if (failAtEnd_) throw std::runtime_error("device gone");
            return traits_type::eof();
        }
        const size_t size = std::min<size_t>(7, bytes_.size() - at_);
        char* start = &bytes_[at_];
        setg(start, start, start + size);
        at_ += size;
        // The conversion keeps a byte of 0xff from being taken for the end of the input.
        return traits_type::to_int_type(*start);
    }

private:
    std::string bytes_;
    bool failAtEnd_;
    // Counts the bytes already handed out; it is also where the next read starts.
    size_t at_ = 0;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The second term shifts each run of 256 bytes against the one before: byte 0 is 0 and byte
    // 256 is 1. Without it all the runs would be alike.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
    return bytes;
}

struct ReadCase {
    // Becomes part of the test's name and of a file name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    size_t size;
};

const ReadCase kSizes[] = {
    {"empty", 0},
    {"one_byte", 1},
    {"seventeen", 17},
    {"one_step", 64 << 10},
    {"step_and_one", (64 << 10) + 1},
    {"large", (5 << 20) + 3},
};

class ReadWhole : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWhole, StringStream) {
    const std::string bytes = Pattern(GetParam().size);
    std::istringstream input(bytes);
    EXPECT_EQ(ReadWholeStream(input, 17), bytes);
}

TEST_P(ReadWhole, FileFromWhereItStands) {
    const std::string bytes = Pattern(GetParam().size);
    const std::string path = ::testing::TempDir() + "/text_reader_" + GetParam().name;
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary) << "skip" << bytes;
    std::ifstream input(path, std::ios::binary);
    char skipped[4];
    // Moves the stream to offset 4, past "skip". The reader must return only what follows, though
    // the file is 4 bytes longer than that.
    input.read(skipped, sizeof skipped);
    EXPECT_EQ(ReadWholeStream(input, 17), bytes);
    std::remove(path.c_str());
}

TEST_P(ReadWhole, StreamThatCannotSeek) {
    const std::string bytes = Pattern(GetParam().size);
    PipeLikeBuffer buffer(bytes, false);
    std::istream input(&buffer);
    EXPECT_EQ(ReadWholeStream(input, 17), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadWhole, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ReadWholeStream, RoomForTheSmallestTextWithoutGrowing) {
    std::istringstream input("abc");
    const STLString text = ReadWholeStream(input, 17);
    EXPECT_EQ(text, "abc");
    // The second argument is a least capacity, not a length: the text stays 3 bytes long.
    EXPECT_GE(text.capacity(), 17u);
}

// What the library's FileSource makes of a stream: the text, or the text of
// the exception it raised.
std::string LibraryRead(std::istream& input) {
    std::string text;
    try {
        // The source reads everything during construction, so an error is thrown here, inside the
        // `try`.
        CryptoPP::FileSource(input, true, new CryptoPP::StringSink(text));
    } catch (const CryptoPP::Exception& e) {
        return std::string("error: ") + e.what();
    }
    return text;
}

// Words its errors as LibraryRead does, so that the two results can be compared as strings.
std::string OwnRead(std::istream& input) {
    try {
        return ReadWholeStream(input, 17);
    } catch (const CryptoPP::Exception& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(ReadWholeStream, ReadErrorIsTheLibrarysFileStoreError) {
    // Each reader needs a buffer of its own, because reading uses it up. Both get 100 good bytes
    // before the failure, so the error has to win over the text already read.
    PipeLikeBuffer ownBuffer(Pattern(100), true);
    PipeLikeBuffer libraryBuffer(Pattern(100), true);
    std::istream own(&ownBuffer);
    std::istream library(&libraryBuffer);
    EXPECT_EQ(OwnRead(own), "error: FileStore: error reading file");
    EXPECT_EQ(LibraryRead(library), "error: FileStore: error reading file");
}

TEST(ReadWholeStream, StreamStatesAtTheStartAsTheLibraryTakesThem) {
    const std::ios::iostate states[] = {std::ios::failbit, std::ios::badbit, std::ios::eofbit,
                                        std::ios::eofbit | std::ios::failbit};
    for (const std::ios::iostate state : states) {
        std::istringstream own("abc");
        std::istringstream library("abc");
        own.setstate(state);
        library.setstate(state);
        // No result is written down for any state: whatever the library does with it, text or
        // error, is what the reader must do.
        EXPECT_EQ(OwnRead(own), LibraryRead(library)) << "state " << state;
    }
}

}  // namespace
