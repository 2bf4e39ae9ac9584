// An IPv4 or IPv6 address: text forms as RFC 4291 (section 2.2) reads them,
// printed as RFC 5952 writes them.
//
// An IPv4 address is held in its IPv4-mapped IPv6 form (::ffff:a.b.c.d,
// RFC 4291 section 2.5.5.2), so that a client a dual-stack socket reports
// that way is the same address as the one it has over IPv4: it compares,
// matches and prints as dotted IPv4.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How far an address reaches. Private covers IPv6 unique-local addresses
// (fc00::/7) and IPv4's private and shared ranges (10/8, 172.16/12,
// 192.168/16, 100.64/10): reachable inside a site, never from outside.
enum class AddressScope { Loopback, LinkLocal, Private, Global };

class IpAddress {
public:
    using Bytes = std::array<uint8_t, 16>;  // network order

    // "::", the unspecified IPv6 address.
    IpAddress() = default;
    static IpAddress Ipv4(uint32_t hostOrder);
    static IpAddress FromBytes(const Bytes& bytes);
    // Dotted IPv4 (four decimal numbers 0-255 without leading zeros) or IPv6
    // text in any of its forms; nothing for anything else, brackets, a zone,
    // a port or blanks included.
    static std::optional<IpAddress> Parse(std::string_view text);

    bool IsIpv4() const;
    // The IPv4 address in host order; only for IsIpv4().
    uint32_t Ipv4() const;
    const Bytes& bytes() const { return bytes_; }
    // "::" or "0.0.0.0": every address of the machine, to listen on.
    bool IsUnspecified() const;
    AddressScope Scope() const;
    // Dotted IPv4, or IPv6 in lower case with the longest run of zero groups
    // (the first of equals, at least two) written "::".
    std::string ToString() const;

    auto operator<=>(const IpAddress&) const = default;

private:
    Bytes bytes_{};
};

template <>
struct std::hash<IpAddress> {
    size_t operator()(const IpAddress& address) const noexcept;
};

// A socket address to bind or connect to: AF_INET for an IPv4 address,
// AF_INET6 for the others.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    int family() const { return storage.ss_family; }
};
SocketAddress ToSocketAddress(const IpAddress& address, uint16_t port);

// An address and port as accept() or getsockname() give them.
struct Endpoint {
    IpAddress address;
    uint16_t port = 0;
};
// Nothing for a family other than AF_INET and AF_INET6, or a short length.
std::optional<Endpoint> FromSocketAddress(const sockaddr* address, socklen_t length);
