// An address taken apart by libcurl's own parser, so that what the rules
// judge is exactly what the transfer will use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gleanwright {

struct TUrlParts {
    std::string Url;     // normalised, safe to show (no control chars)
    std::string Scheme;  // lower case
    std::string Host;    // as libcurl connects to it: IPv4 normalised, IPv6 in brackets
    std::string Path;    // from the first "/", without the query
    int Port = 0;        // as written; 0 when none is
};

// Nothing for what libcurl would not parse as an absolute address, control
// chars included.
std::optional<TUrlParts> ParseUrl(std::string_view url);

}  // namespace gleanwright
