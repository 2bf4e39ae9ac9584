// The client behind reverse proxies: a proxy in front of the server names
// the address it took the request from in a header (X-Forwarded-For, or
// RFC 7239's Forwarded), each proxy on the way adding its hop at the end.
// Only hops added by proxies the server trusts can be believed, so the
// list is walked from the end: the first address that is not a trusted
// proxy is the client (RFC 7239, section 8.3). Anyone can send either
// header, and a proxy passes on whatever it does not write itself: which
// one the trusted proxies write is the owner's to say.
#pragma once

#include "support/ip_address.h"
#include "support/ip_prefix.h"

#include <span>
#include <string_view>
#include <vector>

enum class ForwardedHeader {
    XForwardedFor,  // "X-Forwarded-For: 203.0.113.7, 198.51.100.2"
    Forwarded,      // "Forwarded: for=203.0.113.7;proto=http, for=\"[2001:db8::17]:4711\""
};

// The reverse proxies the server trusts, and the header they write.
struct TrustedProxies {
    std::vector<IpPrefix> prefixes;
    ForwardedHeader header = ForwardedHeader::XForwardedFor;
};

// `values` holds each line of the header in the order received (several
// lines make one list). The peer itself when it is not a trusted proxy or
// names nobody. When the walk meets a hop that names no address ("unknown",
// an obfuscated name, a broken element), the last trusted proxy reached is
// the client: nothing before it can be believed.
IpAddress ForwardedClient(const IpAddress& peer, std::span<const IpPrefix> trusted, ForwardedHeader header,
                          std::span<const std::string_view> values);
