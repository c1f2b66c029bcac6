// The proxy a transfer goes through: a connection to it is the user's own
// choice, even on the local host or a private network. The choice is made
// here and handed to libcurl, so that the peer check knows for certain
// whether a transfer uses the proxy, and exempts it only then.
#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>

#include "UrlParts.h"

namespace gleanwright {

struct TProxy {
    std::string Address;  // as the environment gives it, for CURLOPT_PROXY
    std::string Host;     // without brackets
    int Port = 0;
};

// The proxy the environment names for url, as libcurl reads it: http_proxy
// for http; https_proxy or HTTPS_PROXY for https; else all_proxy or
// ALL_PROXY. None when no_proxy (or NO_PROXY) names the host: "*", the host
// itself, or a domain it lies in (a leading dot optional); hosts compared in
// any case, without a trailing dot. A proxy without a port listens on 1080
// (443 for an https proxy), as libcurl assumes.
std::optional<TProxy> ProxyFor(const TUrlParts& url);

// Whether address, its port included, is the proxy's. Looks the proxy's host
// name up, so call it only when it matters.
bool IsProxyPeer(const TProxy& proxy, const sockaddr* address);

}  // namespace gleanwright
