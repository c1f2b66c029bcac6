#include "ProxyAddresses.h"

#include <netdb.h>

#include <cstdlib>
#include <string>

#include "AddressRules.h"
#include "UrlParts.h"

namespace gleanwright {

namespace {

bool HostHasAddress(std::string host, const std::string& wanted) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
    bool match = false;
    for (const addrinfo* a = found; a && !match; a = a->ai_next) match = AddressText(a->ai_addr) == wanted;
    freeaddrinfo(found);
    return match;
}

}  // namespace

bool IsEnvironmentProxyAddress(const sockaddr* address) {
    const std::string wanted = AddressText(address);
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string proxy = value;
        if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;  // "host:port" means http
        const auto url = ParseUrl(proxy);
        if (url && HostHasAddress(url->Host, wanted)) return true;
    }
    return false;
}

}  // namespace gleanwright
