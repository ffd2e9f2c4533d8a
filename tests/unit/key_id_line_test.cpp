// The key ID on a message's ID line: as a reader reads it, and how much of
// the line its writer wrote.
#include "format/key_id_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyIdAsRead, LeavesOutTheWhiteSpaceThatEndsTheLine) {
    const struct {
        std::string id;
        std::string read;
    } cases[] = {
        {"alice", "alice"},   {"alice ", "alice"}, {"alice\t", "alice"},           {"alice \t\r", "alice"},
        {" alice", " alice"}, {"a b", "a b"},      {"Jos\xc3\xa9", "Jos\xc3\xa9"}, {"", ""},
        {"\t", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyIdAsRead(c.id), c.read) << c.id;
}

TEST(WrittenKeyIdLength, IsTheWholeIdWhereTheLineCarriesItWhole) {
    const struct {
        std::string lineText;  // after "ID:", up to the end of the message
        std::string id;
        size_t length;
    } cases[] = {
        {"alice\n\n*", "alice", 5},
        {"alice\t\n\n*", "alice\t", 6},
        {"alice \n\n*", "alice ", 6},
        // White space the writer did not write stays outside the ID.
        {"alice\t\n\n*", "alice", 5},
        // White space lost on the way: the ID as it reads.
        {"alice\n\n*", "alice\t", 5},
        {"alice \n\n*", "alice\t", 5},
        {"Jos\xc3\xa9\n\n*", "Jos\xc3\xa9", 5},
        {"\n\n*", "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WrittenKeyIdLength(c.lineText, c.id), c.length) << c.id;
}

}  // namespace
