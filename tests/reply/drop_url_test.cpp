// The drop a reply block names against the one the recipient named: the
// same place as a web client reaches it, or not, whatever the spelling.
#include "reply/drop_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks SameDrop and IsWebUrl against tables of URLs. Pairs that differ in spelling must match,
// and URLs that lead elsewhere must not. The failure message names the pair, case or URL, since
// the loops run many checks in one test.
const std::string kDrop = "https://drop.example.org/cgi-bin/scrivlet-drop";

TEST(DropUrl, TheSamePlaceHoweverSpelt) {
    // Scheme and host ignore case, and a port equal to the scheme's default counts as absent: 443
    // for https, 80 for http. A fragment is not sent to the server, and "/a/.." cancels out of the
    // path.
    const struct {
        std::string named;
        std::string block;
    } cases[] = {
        {kDrop, kDrop},
        {kDrop, "HTTPS://Drop.Example.ORG/cgi-bin/scrivlet-drop"},
        {kDrop, "https://drop.example.org:443/cgi-bin/scrivlet-drop"},
        {"http://127.0.0.1:8080/drop", "http://127.0.0.1:8080/drop"},
        {"http://drop.example.org/drop", "http://drop.example.org:80/drop"},
        {kDrop, kDrop + "#anything"},
        {"https://drop.example.org/a/../cgi-bin/scrivlet-drop", kDrop},
    };
    for (const auto& c : cases) EXPECT_TRUE(SameDrop(c.named, c.block)) << c.named << " and " << c.block;
}

TEST(DropUrl, AnotherPlaceIsAnotherDrop) {
    // In the first case the drop's host name stands before the "@", which makes it a user name;
    // the host is what follows. A user name, a query or a change of scheme is enough to make
    // another drop.
    const struct {
        const char* name;
        std::string block;
    } cases[] = {
        {"a host behind a user name", "https://drop.example.org@127.0.0.1:18157/cgi-bin/scrivlet-drop"},
        {"a user name", "https://someone@drop.example.org/cgi-bin/scrivlet-drop"},
        {"a user name and password", "https://a:b@drop.example.org/cgi-bin/scrivlet-drop"},
        {"an internal service", "http://127.0.0.1:18150/internal/admin?action=delete&id=1"},
        {"another host", "https://drop.example.net/cgi-bin/scrivlet-drop"},
        {"a host that ends alike", "https://evil-drop.example.org/cgi-bin/scrivlet-drop"},
        {"plain HTTP", "http://drop.example.org/cgi-bin/scrivlet-drop"},
        {"another port", "https://drop.example.org:8443/cgi-bin/scrivlet-drop"},
        {"another path", "https://drop.example.org/cgi-bin/scrivlet"},
        {"a query", kDrop + "?x=1"},
        {"another scheme", "ftp://drop.example.org/cgi-bin/scrivlet-drop"},
        {"no URL", "drop.example.org/cgi-bin/scrivlet-drop"},
        {"nothing", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(SameDrop(kDrop, c.block)) << c.name;
}

TEST(DropUrl, OnlyWebUrlsAreDrops) {
    EXPECT_TRUE(IsWebUrl(kDrop));
    EXPECT_TRUE(IsWebUrl("http://127.0.0.1:8080/drop"));
    // The last one has a web scheme but no host.
    for (const char* url :
         {"", "drop.example.org", "file:///etc/passwd", "ftp://drop.example.org/", "https://"})
        EXPECT_FALSE(IsWebUrl(url)) << url;
    // Equal strings are not enough: both sides must be web URLs.
    EXPECT_FALSE(SameDrop("file:///etc/passwd", "file:///etc/passwd"));
}

}  // namespace
