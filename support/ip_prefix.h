// A block of addresses written as an address and a prefix length
// ("192.0.2.0/24", "2001:db8:1:2::/64"; RFC 4632 and RFC 4291, section 2.3).
#pragma once

#include "support/ip_address.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

class IpPrefix {
public:
    // The addresses sharing the first `length` bits of `address`, the length
    // counted in the address's own family (0-32 for IPv4, 0-128 for IPv6).
    // The bits beyond it are cleared.
    IpPrefix(const IpAddress& address, int length);
    // "address/length", or an address alone (all of its bits). Bits set
    // beyond the length are allowed and cleared. Nothing for anything else.
    static std::optional<IpPrefix> Parse(std::string_view text);

    // An IPv4 prefix holds only IPv4 addresses and an IPv6 prefix only IPv6
    // ones, so that "::/0" stays out of IPv4 even though IPv4 addresses are
    // held in the IPv6 space.
    bool Contains(const IpAddress& address) const;
    bool IsIpv4() const;
    const IpAddress& network() const { return network_; }
    // In the network's own family.
    int length() const;
    // "network/length"; the network alone when the prefix is one address.
    std::string ToString() const;

    auto operator<=>(const IpPrefix&) const = default;

private:
    IpAddress network_;
    int bits_ = 0;  // of the 128
};

// The block one client can move about in at will: an IPv6 host picks any
// address of its /64 (privacy addresses change daily), while an IPv4
// address is the client's alone. What counts attempts or connections per
// client keys on this.
IpPrefix ClientNetwork(const IpAddress& address);
