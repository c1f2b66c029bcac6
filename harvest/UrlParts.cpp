/*
 * Splits an address into its parts with libcurl's URL parser and copies each part into a plain
 * string, so that no libcurl memory leaves this code.
 */
#include "UrlParts.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace gleanwright {

namespace {

struct TUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // A part the address lacks gives an error code, and so nullopt; ParseUrl decides which parts
    // it can do without.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

std::optional<TUrlParts> ParseUrl(std::string_view url) {
    const std::unique_ptr<CURLU, TUrlCleanup> handle(curl_url());
    if (!handle) return std::nullopt;
    // curl_url_set wants a C string; an embedded NUL would cut it silently.
    if (url.find('\0') != std::string_view::npos) return std::nullopt;
    // The flag lets through schemes libcurl cannot transfer, so callers must judge Scheme
    // themselves.
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto whole = Part(handle.get(), CURLUPART_URL);
    auto scheme = Part(handle.get(), CURLUPART_SCHEME);
    auto host = Part(handle.get(), CURLUPART_HOST).value_or("");  // none in "file:///x"
    auto path = Part(handle.get(), CURLUPART_PATH);
    if (!whole || !scheme || !path) return std::nullopt;
    // Only a written port counts: ":8080" gives 8080, none gives 0.
    const int port = std::atoi(Part(handle.get(), CURLUPART_PORT).value_or("0").c_str());
    return TUrlParts{std::move(*whole), std::move(*scheme), std::move(host), std::move(*path), port};
}

}  // namespace gleanwright
