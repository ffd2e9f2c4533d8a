// A reply posted to a drop over HTTP or HTTPS with libcurl: the form
// "box", "token" and "message", URL-encoded, asking for the drop's JSON
// answer. No other protocol is spoken, no redirection followed, no cookie
// or user agent sent; the exchange is bounded in time and the answer in
// size. The environment's proxy settings (https_proxy, all_proxy, no_proxy)
// hold, as for any libcurl client.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct DropExchange {
    bool reached = false;
    // When not reached: libcurl's text for the failure.
    std::string error;
    long status = 0;
    std::string body;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

DropExchange PostToDrop(const std::string& url, const FormFields& fields);
