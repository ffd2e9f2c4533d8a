// The programs' MIME container from the command line, for the tests that
// hold it against the pages' module and Python's email package:
//   mime_tool write BOUNDARY TEXT_FILE [NAME TYPE FILE]...
//       the container on standard output; BOUNDARY "-": a fresh one
//   mime_tool read FILE FOLDER
//       FOLDER/text, FOLDER/file-N for each file, and FOLDER/files: a line
//       "NAME_IN_HEX TYPE" for each
// A refused container: its reason on standard error, status 2; a text that
// is no container: status 3.
#include <cryptopp/osrng.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "mime/mime_container.h"

namespace {

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char digits[3];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    return hex;
}

int Write(const std::vector<std::string>& args) {
    const std::string text = ReadAll(args[1]);
    std::vector<std::string> bytes;
    for (size_t i = 4; i < args.size(); i += 3) bytes.push_back(ReadAll(args[i]));
    ContainedText contents;
    contents.text = text;
    for (size_t i = 2; i + 2 < args.size(); i += 3)
        contents.files.push_back({args[i], args[i + 1], bytes[(i - 2) / 3]});
    CryptoPP::AutoSeededRandomPool rng;
    const std::string boundary = args[0] == "-" ? FreshBoundary(rng, contents) : args[0];
    std::string container;
    std::string reason;
    if (!WriteMimeContainer(contents, boundary, container, reason)) {
        std::cerr << reason << "\n";
        return 2;
    }
    std::cout.write(container.data(), static_cast<std::streamsize>(container.size()));
    return 0;
}

int Read(const std::string& file, const std::string& folder) {
    std::string input = ReadAll(file);
    ContainedText contained;
    std::string reason;
    switch (ReadMimeContainer(&input[0], input.size(), contained, reason)) {
        case ContainerRead::kNoContainer:
            return 3;
        case ContainerRead::kRefused:
            std::cerr << reason << "\n";
            return 2;
        case ContainerRead::kRead:
            break;
    }
    WriteAll(folder + "/text", contained.text);
    std::string list;
    for (size_t i = 0; i < contained.files.size(); ++i) {
        WriteAll(folder + "/file-" + std::to_string(i + 1), contained.files[i].data);
        list += Hex(contained.files[i].name) + " " + contained.files[i].type + "\n";
    }
    WriteAll(folder + "/files", list);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "write" && (args.size() - 3) % 3 == 0)
        return Write(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() == 3 && args[0] == "read") return Read(args[1], args[2]);
    std::cerr << "usage: mime_tool write BOUNDARY TEXT_FILE [NAME TYPE FILE]... | read FILE FOLDER\n";
    return 1;
}
