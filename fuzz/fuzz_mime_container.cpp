// Any bytes as an opened text: a container read lies inside the bytes, holds
// no more parts than the bound, written again it reads back to the same
// text and files, and each file's name made safe is one name that stays in
// its folder.
#include <cryptopp/osrng.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "mime/mime_container.h"
#include "mime/mime_limits.h"
#include "output/safe_file_name.h"

namespace {

bool Inside(std::string_view part, const std::string& input) {
    return part.empty() ||
           (part.data() >= input.data() && part.data() + part.size() <= input.data() + input.size());
}

void CheckSafeName(const std::string& name, size_t number) {
    const std::string safe = SafeFileName(name, number);
    FUZZ_CHECK(!safe.empty() && safe.size() <= kLongestSafeName);
    FUZZ_CHECK(safe.front() != '.' && safe.front() != '-' && safe.front() != ' ');
    for (const char c : safe)
        FUZZ_CHECK(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
}

void CheckWrittenAgain(const ContainedText& read) {
    CryptoPP::AutoSeededRandomPool rng;
    std::string container;
    std::string reason;
    if (!WriteMimeContainer(read, FreshBoundary(rng, read), container, reason)) return;
    ContainedText again;
    FUZZ_CHECK(ReadMimeContainer(&container[0], container.size(), again, reason) == ContainerRead::kRead);
    FUZZ_CHECK(again.text == read.text);
    FUZZ_CHECK(again.files.size() == read.files.size());
    for (size_t i = 0; i < read.files.size(); ++i) {
        FUZZ_CHECK(again.files[i].name == read.files[i].name);
        FUZZ_CHECK(again.files[i].type == WrittenMediaType(read.files[i].type));
        FUZZ_CHECK(again.files[i].data == read.files[i].data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    ContainedText read;
    std::string reason;
    if (ReadMimeContainer(&input[0], input.size(), read, reason) != ContainerRead::kRead) return 0;
    FUZZ_CHECK(Inside(read.text, input));
    FUZZ_CHECK(read.files.size() < static_cast<size_t>(kMostMimeParts));
    for (size_t i = 0; i < read.files.size(); ++i) {
        FUZZ_CHECK(Inside(read.files[i].data, input));
        CheckSafeName(read.files[i].name, i + 1);
    }
    CheckWrittenAgain(read);
    return 0;
}
