// Whether the drop a reply block names is the drop the recipient named.
// The block is the writer's: a hostile writer could name any address, the
// recipient's own network's services among them, and learn from the post
// where and when the recipient replies. So the reply goes only to the drop
// given on the command line, and only when the block names that same drop.
//
// The two are compared as a web client reads them, part by part after
// libcurl's URL parser: the scheme and the host without regard to case,
// the port with the scheme's own filled in, the user and password (a
// drop's address has none: "http://drop.example.org@127.0.0.1/" is the
// host 127.0.0.1), the path and the query exactly. A fragment never leaves
// the client and is not compared.
#pragma once

#include <string>

// True when `url` reads as an absolute http:// or https:// URL.
bool IsWebUrl(const std::string& url);

// True when both read as such URLs and name the same place.
bool SameDrop(const std::string& named, const std::string& block);
