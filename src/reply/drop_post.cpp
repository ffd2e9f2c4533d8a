/*
 * Escapes the fields into one form body, posts it with a libcurl handle made for this call and
 * gathers the answer in a DropExchange. A failure returns with reached false and an error text. A
 * completed transfer sets reached whatever its HTTP status, so the caller must judge status and
 * body itself.
 */
#include "reply/drop_post.h"

#include <curl/curl.h>

#include <memory>

#include "reply/reply_texts.h"

namespace {

struct EasyHandleEnd {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListEnd {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlTextEnd {
    void operator()(char* text) const { curl_free(text); }
};

// Gives "" when a value cannot be escaped, which PostToDrop reports as out of memory; an empty
// list of fields ends the same way. Names go in unescaped, so they must need no escaping.
std::string UrlEncoded(CURL* handle, const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        const std::unique_ptr<char, CurlTextEnd> encoded(
            curl_easy_escape(handle, value.data(), static_cast<int>(value.size())));
        if (!encoded) return "";
        if (!body.empty()) body += '&';
        body += name + "=" + encoded.get();
    }
    return body;
}

// Keeps the answer's bytes up to the bound; past it the transfer fails.
size_t KeepAnswer(char* data, size_t size, size_t count, void* kept) {
    auto& body = *static_cast<std::string*>(kept);
    const size_t bytes = size * count;
    // Returning fewer bytes than were handed over makes libcurl stop with CURLE_WRITE_ERROR.
    if (body.size() + bytes > kLargestDropAnswer) return 0;
    body.append(data, bytes);
    return bytes;
}

DropExchange Unreached(CURLcode code) {
    DropExchange exchange;
    exchange.error = curl_easy_strerror(code);
    return exchange;
}

}  // namespace

DropExchange PostToDrop(const std::string& url, const FormFields& fields) {
    const std::unique_ptr<CURL, EasyHandleEnd> handle(curl_easy_init());
    if (!handle) return Unreached(CURLE_FAILED_INIT);
    CURL* const curl = handle.get();
    const std::string body = UrlEncoded(curl, fields);
    if (body.empty()) return Unreached(CURLE_OUT_OF_MEMORY);
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    const std::unique_ptr<curl_slist, HeaderListEnd> headerList(headers);
    if (!headers) return Unreached(CURLE_OUT_OF_MEMORY);

    DropExchange exchange;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kExchangeSeconds);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer, so body must live until the transfer ends; the same holds
    // for the header list.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange.body);
    const CURLcode code = curl_easy_perform(curl);
    // KeepAnswer's refusal arrives here; the part already kept stays in body, with reached false.
    if (code == CURLE_WRITE_ERROR) {
        exchange.error = "its answer is larger than " + std::to_string(kLargestDropAnswer) + " bytes";
        return exchange;
    }
    if (code != CURLE_OK) return Unreached(code);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);
    exchange.reached = true;
    return exchange;
}
