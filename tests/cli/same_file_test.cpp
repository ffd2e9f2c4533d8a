// An output that leads to the input file by another name: a path of its own,
// a symbolic link or a hard link. Opening it would empty the input before it
// is read, so it is refused and the input is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "process.h"

namespace {

const std::string kKeys = SCRIVLET_TESTDATA "/keys";
const std::string kLetter = "Dear Bob, the vault code is 4471.\n";

enum class Link { kNone, kSymbolic, kHard };

struct SameFileCase {
    const char* name;
    const char* input;
    const char* output;
    Link link;  // how "link.txt" leads to "letter.txt"
};

void PrintTo(const SameFileCase& c, std::ostream* out) {
    *out << c.name;
}

const SameFileCase kCases[] = {
    {"path_through_the_folder", "letter.txt", "./letter.txt", Link::kNone},
    {"symbolic_link_as_output", "letter.txt", "link.txt", Link::kSymbolic},
    {"symbolic_link_as_input", "link.txt", "letter.txt", Link::kSymbolic},
    {"hard_link_as_output", "letter.txt", "link.txt", Link::kHard},
};

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsRefusedAndTheInputKept) {
    const SameFileCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "key.txt", ReadFile(kKeys + "/rsa2048.hex") + "\n");
    WriteFile(dir / "letter.txt", kLetter);
    if (c.link == Link::kSymbolic) ASSERT_EQ(symlink("letter.txt", (dir / "link.txt").c_str()), 0);
    if (c.link == Link::kHard) ASSERT_EQ(link((dir / "letter.txt").c_str(), (dir / "link.txt").c_str()), 0);

    ProcessRun run;
    run.args = {"-kkey.txt", c.input, c.output};
    run.workDir = dir.path();
    const ProcessResult result = RunProgram(SCRIVLET_BINARY, run);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "scrivlet: Failed to create file '" + std::string(c.output) + "': input file is output file\n");
    EXPECT_EQ(ReadFile(dir / "letter.txt"), kLetter);
    EXPECT_EQ(std::filesystem::is_symlink(dir / "link.txt"), c.link == Link::kSymbolic);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
