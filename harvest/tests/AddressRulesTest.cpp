/*
 * Checks which hosts and socket addresses count as private, and how a socket address is written as
 * text. The first test passes whole addresses through ParseUrl and judges the host that comes out;
 * the second fills socket structures by hand, the form in which a connected peer is known. Both
 * set addresses inside a private range against ones outside it.
 */
#include "AddressRules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "UrlParts.h"

namespace gleanwright::testing {
namespace {

// Hosts as the download sees them: taken from an address by ParseUrl, so
// numbers written in other forms are judged by what they connect to.
TEST(AddressRules, PrivateHostsOfAddresses) {
    const struct {
        const char* Url;
        bool Private;
    } cases[] = {
        {"http://127.0.0.1/", true},          {"http://127.255.0.1/", true},
        {"http://2130706433/", true},         {"http://0x7f.1/", true},
        {"http://0.0.0.0/", true},            {"http://10.0.0.1/", true},
        {"http://172.16.0.1/", true},         {"http://172.31.255.255/", true},
        {"http://192.168.0.1/", true},        {"http://169.254.169.254/", true},
        {"http://[::1]/", true},              {"http://[::]/", true},
        {"http://[fc00::1]/", true},          {"http://[fdff::1]/", true},
        {"http://[fe80::1%25eth0]/", true},   {"http://[febf::1]/", true},
        {"http://[::ffff:127.0.0.1]/", true}, {"http://[::ffff:a00:1]/", true},
        {"http://localhost/", true},          {"http://LOCALHOST./", true},
        {"http://x.localhost/", true},        {"http://172.15.255.255/", false},
        {"http://172.32.0.1/", false},        {"http://192.169.0.1/", false},
        {"http://11.0.0.1/", false},          {"http://8.8.8.8/", false},
        {"http://[2001:db8::1]/", false},     {"http://[fec0::1]/", false},
        {"http://[::ffff:8.8.8.8]/", false},  {"http://blog.tumblr.com/", false},
        {"http://localhost.example/", false}, {"http://mylocalhost/", false},
    };
    for (const auto& c : cases) {
        const auto url = ParseUrl(c.Url);
        // Stops at an address that does not parse, since the next line reads the optional's value.
        ASSERT_TRUE(url) << c.Url;
        EXPECT_EQ(IsPrivateHost(url->Host), c.Private) << c.Url << " host " << url->Host;
    }
}

TEST(AddressRules, PrivatePeersAndTheirText) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.7.8", &v4.sin_addr);
    EXPECT_TRUE(IsPrivateAddress(reinterpret_cast<sockaddr*>(&v4)));
    EXPECT_EQ(AddressText(reinterpret_cast<sockaddr*>(&v4)), "192.168.7.8");
    // The structure is used again: inet_pton writes the address alone, so the family set above
    // still holds.
    inet_pton(AF_INET, "93.184.216.34", &v4.sin_addr);
    EXPECT_FALSE(IsPrivateAddress(reinterpret_cast<sockaddr*>(&v4)));

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    // An IPv4 address mapped into IPv6 is judged and written as the IPv4 address within, so the
    // text has no ::ffff: before 10.1.2.3.
    inet_pton(AF_INET6, "::ffff:10.1.2.3", &v6.sin6_addr);
    EXPECT_TRUE(IsPrivateAddress(reinterpret_cast<sockaddr*>(&v6)));
    EXPECT_EQ(AddressText(reinterpret_cast<sockaddr*>(&v6)), "10.1.2.3");
    inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
    EXPECT_TRUE(IsPrivateAddress(reinterpret_cast<sockaddr*>(&v6)));
    EXPECT_EQ(AddressText(reinterpret_cast<sockaddr*>(&v6)), "fe80::1");
    inet_pton(AF_INET6, "2a00:1450::1", &v6.sin6_addr);
    EXPECT_FALSE(IsPrivateAddress(reinterpret_cast<sockaddr*>(&v6)));
}

}  // namespace
}  // namespace gleanwright::testing
