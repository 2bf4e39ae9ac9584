// The host and port of a Host header or a URL's authority (RFC 3986,
// section 3.2.2; RFC 9110, section 7.2), with IPv6 addresses in brackets
// and their zone as RFC 6874 writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Authority {
    // A name or a dotted IPv4 address as it stands, or an IPv6 address
    // without its brackets and zone.
    std::string_view host;
    // The interface after "%25" (or a plain "%") inside the brackets;
    // empty when there is none.
    std::string_view zone;
    // Nothing when absent, or when the colon has no digits after it.
    std::optional<uint16_t> port;
};

// "name", "name:port", "192.0.2.1:8080", "[2001:db8::1]:8080",
// "[fe80::1%25eth0]". Nothing when the brackets do not hold an IPv6
// address, a bracket is left open, a zone is empty or holds other than
// letters, digits and "-._~", an unbracketed host holds a colon or a
// bracket, or the port is not a number up to 65535. An empty host is
// allowed (an empty Host header).
std::optional<Authority> SplitAuthority(std::string_view text);

// The authority for a host and a port: an IPv6 address goes in brackets,
// its zone (after "%") written "%25zone"; the port follows a colon when
// there is one.
std::string FormatAuthority(std::string_view host, std::optional<uint16_t> port);
