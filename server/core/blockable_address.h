// What the IP Blocking dialog and --block accept as an address to block: an
// IPv4 or IPv6 address, or a prefix naming a block of them, read as the
// server reads the blocked-address file, so that an entry made by a typo
// never sits in the list matching nobody.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kBlockAddressPrompt = "Please Enter An IP Address to Block";
inline constexpr std::string_view kBlockAddressDefault = "0.0.0.0";
inline constexpr std::string_view kBlockAddressRefused =
    "Only an IP address, such as 192.168.0.10 or 2001:db8::10, or a prefix, such as 192.168.0.0/24 or "
    "2001:db8:1:2::/64, can be blocked.";

// The address or prefix to block for what was typed (blanks around it
// dropped), in its usual form: IPv6 in lower case and compressed, an IPv4
// client as seen on a dual-stack socket (::ffff:a.b.c.d) as IPv4, a
// prefix without the bits beyond its length. Nothing when it is neither.
std::optional<std::string> BlockableAddress(std::string_view typed);
