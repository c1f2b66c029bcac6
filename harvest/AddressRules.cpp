/*
 * Tells whether a socket address or a host as written in a URL belongs to a private network, and
 * prints addresses as text. Both tests end in the same range checks, which take IPv4 in host byte
 * order; IPv6 passes its mapped addresses on to the IPv4 check. Nothing is looked up here: a host
 * name other than localhost gives false, and only the address it resolves to can be judged, by
 * IsPrivateAddress.
 */
#include "AddressRules.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

#include "TextRules.h"

namespace gleanwright {

namespace {

bool IsPrivateV4(std::uint32_t hostOrder) {
    const auto in = [hostOrder](std::uint32_t net, int bits) {
        return (hostOrder >> (32 - bits)) == (net >> (32 - bits));
    };
    return in(0x00000000, 8)      // "this network": 0.0.0.0 reaches the local host
           || in(0x7f000000, 8)   // loopback
           || in(0x0a000000, 8)   // private
           || in(0xac100000, 12)  // private
           || in(0xc0a80000, 16)  // private
           || in(0xa9fe0000, 16);  // link-local
}

bool IsV4Mapped(const in6_addr& a) {
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.s6_addr, prefix, sizeof prefix) == 0;
}

// Meaningful only once IsV4Mapped holds: the last four bytes are then the IPv4 address in network
// order.
std::uint32_t MappedV4(const in6_addr& a) {
    std::uint32_t v4;
    std::memcpy(&v4, a.s6_addr + 12, 4);
    return ntohl(v4);
}

bool IsPrivateV6(const in6_addr& a) {
    if (IsV4Mapped(a)) return IsPrivateV4(MappedV4(a));
    return IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LOOPBACK(&a)
           || (a.s6_addr[0] & 0xfe) == 0xfc                               // fc00::/7, unique local
           || (a.s6_addr[0] == 0xfe && (a.s6_addr[1] & 0xc0) == 0x80);  // fe80::/10, link-local
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool IsPrivateAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return IsPrivateV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6) return IsPrivateV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

bool IsPrivateHost(std::string_view host) {
    std::string name = LowerAscii(host);
    // Without this, "localhost." and "127.0.0.1." would match nothing below.
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name == "localhost" || EndsWith(name, ".localhost")) return true;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        in6_addr v6{};
        // inet_pton takes the address without its brackets; text it cannot parse counts as not
        // private.
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &v6) == 1 && IsPrivateV6(v6);
    }
    in_addr v4{};
    return inet_pton(AF_INET, name.c_str(), &v4) == 1 && IsPrivateV4(ntohl(v4.s_addr));
}

// Families other than IPv4 and IPv6 give an empty text.
std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IsV4Mapped(v6)) {
            const in_addr v4{htonl(MappedV4(v6))};
            inet_ntop(AF_INET, &v4, text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &v6, text, sizeof text);
        }
    }
    return text;
}

}  // namespace gleanwright
