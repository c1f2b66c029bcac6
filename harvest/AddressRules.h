// Private addresses, which a page is never fetched from on a redirect's or a
// name lookup's word: the local host, link-local and private networks. A
// blog's pages live on the public internet; anything pointing at a private
// address is a hostile page or a hostile name server reaching for services
// behind the user's firewall.
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

namespace gleanwright {

// 0/8, 127/8, 10/8, 172.16/12, 192.168/16, 169.254/16; ::, ::1, fc00::/7,
// fe80::/10; an IPv4-mapped IPv6 address as its IPv4 address.
bool IsPrivateAddress(const sockaddr* address);

// A host (as ParseUrl gives it) that is such an address written out, or
// "localhost" or a name under it (which libcurl answers itself with loopback).
bool IsPrivateHost(std::string_view host);

// The address as text ("127.0.0.1", "::1"); IPv4-mapped addresses as IPv4.
std::string AddressText(const sockaddr* address);

}  // namespace gleanwright
