#include "crypt/text_reader.h"

#include <cryptopp/files.h>

#include <algorithm>
#include <exception>

#include "crypt/huge_pages.h"

namespace {

const std::streamsize kUnknownSize = -1;
// Reads while the size is unknown or not yet confirmed go in steps of this,
// so that no more memory is touched than the text needs.
const size_t kStepSize = size_t{64} << 10;

// Bytes left between the read position and the end, or kUnknownSize for a
// stream that cannot seek (a pipe, a terminal). Leaves the position as found.
std::streamsize BytesLeft(std::istream& input) {
    if (!input.good()) return kUnknownSize;
    std::streambuf& buffer = *input.rdbuf();
    const std::streampos here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return kUnknownSize;
    const std::streampos end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
    buffer.pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1) || end < here) return kUnknownSize;
    return end - here;
}

// Only a speed-up: what a folder or a device claims as its size may be far
// beyond what can be held, and is then read as far as it goes.
void ReserveIfPossible(STLString& text, size_t size) {
    try {
        text.reserve(size);
    } catch (const std::exception&) {
    }
}

}  // namespace

STLString ReadWholeStream(std::istream& input, size_t minimumSize) {
    STLString text;
    const std::streamsize left = BytesLeft(input);
    // One byte more than announced, so that the read which meets the end
    // needs no growth.
    const size_t expected = left == kUnknownSize ? 0 : static_cast<size_t>(left) + 1;
    ReserveIfPossible(text, std::max(expected, minimumSize));
    AdviseHugePages(text.data(), text.capacity());
    while (input.good()) {
        const size_t had = text.size();
        const size_t capacity = text.capacity();
        const size_t room = capacity - had;
        // The first step proves the stream readable before the rest of a
        // known size is read in one call.
        const bool sizeConfirmed = left != kUnknownSize && had >= kStepSize;
        const size_t want = room == 0 ? kStepSize : sizeConfirmed ? room : std::min(room, kStepSize);
        text.resize(had + want);
        if (text.capacity() != capacity) AdviseHugePages(&text[had], text.capacity() - had);
        input.read(&text[had], static_cast<std::streamsize>(want));
        text.resize(had + static_cast<size_t>(input.gcount()));
    }
    if (!input.eof()) throw CryptoPP::FileStore::ReadErr();
    return text;
}
