// Folder and BaseName split a path at its last slash.
#include "posix/path_parts.h"

#include <gtest/gtest.h>

namespace {

// Gives each path of one table to both functions, so that a row fixes the folder and the base name
// together.
struct PathCase {
    const char* name;
    const char* path;
    const char* folder;
    const char* baseName;
};

// A slash at the very start is itself the folder, as for "/key.pem"; without a slash the folder is
// ".". A path that ends in a slash has an empty base name.
const PathCase kCases[] = {
    {"BareName", "key.pem", ".", "key.pem"},
    {"RelativeFolder", "keys/key.pem", "keys", "key.pem"},
    {"DotFolder", "./key.pem", ".", "key.pem"},
    {"InTheRoot", "/key.pem", "/", "key.pem"},
    {"DeepAbsolute", "/home/ann/keys/key.pem", "/home/ann/keys", "key.pem"},
    {"TrailingSlash", "keys/", "keys", ""},
    {"TheRoot", "/", "/", ""},
    {"Empty", "", ".", ""},
};

class PathParts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathParts, SplitAtTheLastSlash) {
    EXPECT_EQ(Folder(GetParam().path), GetParam().folder);
    EXPECT_EQ(BaseName(GetParam().path), GetParam().baseName);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathParts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
