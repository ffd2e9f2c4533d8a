/*
 * Splits each URL with libcurl's parser into an array of strings. PartsOf both refuses and
 * normalises, so IsWebUrl asks only whether it gives a result, and SameDrop whether both URLs do
 * and the arrays are equal.
 */
#include "reply/drop_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>

namespace {

struct UrlEnd {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextEnd {
    void operator()(char* text) const { curl_free(text); }
};

// The scheme first.
const std::array<CURLUPart, 7> kComparedParts = {CURLUPART_SCHEME, CURLUPART_USER, CURLUPART_PASSWORD,
                                                 CURLUPART_HOST,   CURLUPART_PORT, CURLUPART_PATH,
                                                 CURLUPART_QUERY};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The compared parts of `url`, "" for a part it does not have; nothing when
// it is no absolute http:// or https:// URL.
std::optional<std::array<std::string, kComparedParts.size()>> PartsOf(const std::string& url) {
    const std::unique_ptr<CURLU, UrlEnd> parsed(curl_url());
    // No flag lets the parser guess a scheme, so a bare "example.org" is refused here.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    std::array<std::string, kComparedParts.size()> parts;
    for (size_t i = 0; i < kComparedParts.size(); ++i) {
        char* text = nullptr;
        // Under http, a URL without a port and one with ":80" both give "80".
        const CURLUcode code = curl_url_get(parsed.get(), kComparedParts[i], &text, CURLU_DEFAULT_PORT);
        const std::unique_ptr<char, CurlTextEnd> owned(text);
        // A part the URL lacks comes back as an error code; its string then stays empty and the
        // URL is not refused for it.
        if (code == CURLUE_OK && text != nullptr) parts[i] = text;
        if (kComparedParts[i] == CURLUPART_SCHEME || kComparedParts[i] == CURLUPART_HOST)
            parts[i] = Lower(parts[i]);
    }
    // The scheme is at index 0 and already in lower case, so "HTTPS" passes.
    if (parts[0] != "http" && parts[0] != "https") return std::nullopt;
    return parts;
}

}  // namespace

bool IsWebUrl(const std::string& url) {
    return PartsOf(url).has_value();
}

bool SameDrop(const std::string& named, const std::string& block) {
    const auto namedParts = PartsOf(named);
    const auto blockParts = PartsOf(block);
    return namedParts && blockParts && *namedParts == *blockParts;
}
