// The proxies the environment names: a connection to one of them is the
// user's own choice, even on the local host or a private network.
#pragma once

#include <sys/socket.h>

namespace gleanwright {

// True when address is an address of a proxy libcurl may take from the
// environment (http_proxy, https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY).
// Looks the proxies' host names up, so call it only when it matters.
bool IsEnvironmentProxyAddress(const sockaddr* address);

}  // namespace gleanwright
