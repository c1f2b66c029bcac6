/*
 * Chooses a transfer's proxy from the environment and later tells whether a connected address is
 * that proxy's. ProxyFor first rules out hosts that are to be reached directly, then takes the
 * first variable set for the scheme, and splits it into host and port. IsProxyPeer compares
 * against those parts, so it relies on the defaults ProxyFor filled in.
 */
#include "ProxyAddresses.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <string_view>

#include "AddressRules.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the search goes on to the next name.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string PlainHost(std::string_view host) {
    std::string name = LowerAscii(host);
    // Both sides of a comparison pass through here: "[::1]" becomes "::1" and "Example.COM."
    // becomes "example.com".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

bool NoProxyNames(std::string_view list, const std::string& host) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string entry = PlainHost(TrimControls(list.substr(0, comma)));
        // The last entry has no comma after it; removing the whole rest then ends the loop.
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        if (entry == "*") return true;
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (entry.empty()) continue;
        if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
    }
    return false;
}

int PortOf(const sockaddr* address) {
    if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return 0;
}

}  // namespace

std::optional<TProxy> ProxyFor(const TUrlParts& url) {
    const std::string host = PlainHost(url.Host);
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const auto list = Environment(name)) {
            if (NoProxyNames(*list, host)) return std::nullopt;
            // The first list that is set is the only one read, even if it does not name the host.
            break;
        }
    }
    std::optional<std::string> chosen;
    // Only the lower-case name is read for http, as libcurl does, while https has both spellings.
    if (url.Scheme == "http") chosen = Environment("http_proxy");
    if (url.Scheme == "https") chosen = Environment("https_proxy");
    if (url.Scheme == "https" && !chosen) chosen = Environment("HTTPS_PROXY");
    if (!chosen) chosen = Environment("all_proxy");
    if (!chosen) chosen = Environment("ALL_PROXY");
    if (!chosen) return std::nullopt;
    // "host:port" alone means an http proxy.
    const auto parts = ParseUrl(chosen->find("://") == std::string::npos ? "http://" + *chosen : *chosen);
    // The address is still passed on, but the empty host makes IsProxyPeer answer false for it.
    if (!parts) return TProxy{*chosen, {}, 0};  // libcurl will refuse it
    const int defaultPort = parts->Scheme == "https" ? 443 : 1080;
    return TProxy{*chosen, PlainHost(parts->Host), parts->Port != 0 ? parts->Port : defaultPort};
}

bool IsProxyPeer(const TProxy& proxy, const sockaddr* address) {
    // The port is compared first, which saves the name lookup when it differs. It has to be done
    // here anyway, as the lookup below asks for no service and its results carry no port.
    if (proxy.Host.empty() || PortOf(address) != proxy.Port) return false;
    const std::string wanted = AddressText(address);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(proxy.Host.c_str(), nullptr, &hints, &found) != 0) return false;
    bool match = false;
    // A name can have several addresses, and the connection may have used any of them, so the list
    // is walked until one matches.
    for (const addrinfo* a = found; a && !match; a = a->ai_next) match = AddressText(a->ai_addr) == wanted;
    freeaddrinfo(found);
    return match;
}

}  // namespace gleanwright
