// Text made printable, against the table of cases the pages' module is
// tested with as well (testdata/printable-text.txt), so that a report shows
// alike in a terminal and in a page.
#include "format/printable_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

TEST(PrintableText, ShowsEachCaseOfTheSharedTable) {
    std::ifstream table(SCRIVLET_TESTDATA "/printable-text.txt");
    ASSERT_TRUE(table.is_open());
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string hex, shown, about;
        ASSERT_TRUE(std::getline(fields, hex, '\t') && std::getline(fields, shown, '\t') &&
                    std::getline(fields, about))
            << line;
        EXPECT_EQ(PrintableText(FromHex(hex)), shown) << about;
        ++cases;
    }
    EXPECT_EQ(cases, 12);
}

}  // namespace
