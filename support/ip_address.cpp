/*
 * Converts IpAddress values to and from text and socket addresses, and tells their scope. Every
 * address is 16 bytes, with IPv4 in the last four behind the ::ffff: prefix, so each function
 * first asks IsIpv4 and then takes a dotted or an IPv6 path. Text with a colon is parsed as IPv6
 * by inet_pton; other text is parsed here as four dotted parts. Printing is done here too: dotted
 * for IPv4, and for IPv6 groups without leading zeros around the longest run of zero groups
 * written "::".
 */
#include "support/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

// Bytes 0-9 are zero and bytes 10-11 are 0xFF.
constexpr size_t kMappedPrefixBytes = 12;  // ::ffff: before the IPv4 address
constexpr size_t kGroups = 8;
// The longest IPv6 text: six groups of four and a dotted IPv4 address.
constexpr size_t kMaxIpv6Chars = 45;

// One decimal part of a dotted address: 1 to 3 digits, no leading zero, at
// most 255.
std::optional<uint32_t> DottedPart(std::string_view part)
{
    // "0" passes but "01" does not; three digits at most keep the value below 1000, so it cannot
    // overflow.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
        return std::nullopt;
    uint32_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value <= 255 ? std::optional(value) : std::nullopt;
}

std::optional<uint32_t> ParseDottedIpv4(std::string_view text)
{
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        // The fourth part runs to the end, so "1.2.3.4.5" leaves "4.5" as that part, which fails
        // on the dot.
        size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        std::optional<uint32_t> value = DottedPart(text.substr(0, dot));
        if (!value)
            return std::nullopt;
        address = address << 8 | *value;
        // The min keeps the last part, whose end is the text's size, from removing past the end.
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return text.empty() ? std::optional(address) : std::nullopt;
}

std::optional<IpAddress> ParseIpv6(std::string_view text)
{
    // inet_pton reads a C string and would stop at an embedded NUL, accepting only the text before
    // it; such text is refused.
    if (text.size() > kMaxIpv6Chars || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    char terminated[kMaxIpv6Chars + 1];
    text.copy(terminated, text.size());
    terminated[text.size()] = '\0';
    IpAddress::Bytes bytes;
    if (::inet_pton(AF_INET6, terminated, bytes.data()) != 1)
        return std::nullopt;
    return IpAddress::FromBytes(bytes);
}

// Right for 0-999 and used for 0-255: 205 gives "205", 7 gives "7".
void AppendDecimal(std::string& text, uint32_t value)
{
    if (value >= 100)
        text += static_cast<char>('0' + value / 100);
    if (value >= 10)
        text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
}

// Leading zero digits are dropped but the last digit is always written: 0x0db8 gives "db8", 0
// gives "0".
void AppendHexGroup(std::string& text, uint16_t group)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        unsigned digit = (group >> shift) & 0xF;
        started = started || digit != 0 || shift == 0;
        if (started)
            text += kDigits[digit];
    }
}

std::string DottedText(uint32_t address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        AppendDecimal(text, (address >> shift) & 0xFF);
        if (shift > 0)
            text += '.';
    }
    return text;
}

// RFC 5952, section 4.2: the longest run of two or more zero groups, the
// first one when runs are equal.
struct ZeroRun {
    // A start of kGroups marks that no run was found, which never equals a group index in
    // Ipv6Text.
    size_t start = kGroups;
    size_t length = 0;
};

// The strict comparison keeps the first of equal runs: for 2001:db8:0:0:1:0:0:1 the runs at groups
// 2 and 5 both have length 2, so the first is chosen, giving "2001:db8::1:0:0:1".
ZeroRun LongestZeroRun(const std::array<uint16_t, kGroups>& groups)
{
    ZeroRun best;
    for (size_t at = 0; at < kGroups;) {
        size_t end = at;
        while (end < kGroups && groups[end] == 0)
            ++end;
        if (end - at >= 2 && end - at > best.length)
            best = {at, end - at};
        // Jumps past a whole zero run, or one group past a nonzero one.
        at = std::max(end, at + 1);
    }
    return best;
}

std::string Ipv6Text(const IpAddress::Bytes& bytes)
{
    std::array<uint16_t, kGroups> groups;
    for (size_t i = 0; i < kGroups; ++i)
        groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    ZeroRun zeros = LongestZeroRun(groups);
    std::string text;
    for (size_t at = 0; at < kGroups;) {
        if (at == zeros.start) {
            text += "::";
            at += zeros.length;
            continue;
        }
        // A colon goes between groups but not after "::", which already ends in one; groups
        // 1,0,0,0,0,0,0,0 print as "1::".
        if (!text.empty() && text.back() != ':')
            text += ':';
        AppendHexGroup(text, groups[at++]);
    }
    return text;
}

bool InIpv4Range(uint32_t address, uint32_t network, int bits)
{
    // A zero length is handled apart because shifting a 32-bit value by 32 is undefined; 12 bits
    // give 0xFFF00000. The network must already have the masked-off bits clear.
    uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    return (address & mask) == network;
}

AddressScope Ipv4Scope(uint32_t address)
{
    // 127/8, then 169.254/16 as link-local, then 10/8, 172.16/12, 192.168/16 and 100.64/10 as
    // private.
    if (InIpv4Range(address, 0x7F000000, 8))
        return AddressScope::Loopback;
    if (InIpv4Range(address, 0xA9FE0000, 16))
        return AddressScope::LinkLocal;
    if (InIpv4Range(address, 0x0A000000, 8) || InIpv4Range(address, 0xAC100000, 12) ||
        InIpv4Range(address, 0xC0A80000, 16) || InIpv4Range(address, 0x64400000, 10))
        return AddressScope::Private;
    return AddressScope::Global;
}

}  // namespace

IpAddress IpAddress::Ipv4(uint32_t hostOrder)
{
    IpAddress address;
    // The other bytes stay zero from the default; 0xC0000201 puts c0 00 02 01 in bytes 12-15.
    address.bytes_[10] = 0xFF;
    address.bytes_[11] = 0xFF;
    for (size_t i = 0; i < 4; ++i)
        address.bytes_[kMappedPrefixBytes + i] = static_cast<uint8_t>(hostOrder >> (24 - 8 * i));
    return address;
}

IpAddress IpAddress::FromBytes(const Bytes& bytes)
{
    IpAddress address;
    address.bytes_ = bytes;
    return address;
}

std::optional<IpAddress> IpAddress::Parse(std::string_view text)
{
    // Any colon means IPv6; text without one can only be dotted IPv4.
    if (text.find(':') != std::string_view::npos)
        return ParseIpv6(text);
    std::optional<uint32_t> ipv4 = ParseDottedIpv4(text);
    return ipv4 ? std::optional(Ipv4(*ipv4)) : std::nullopt;
}

bool IpAddress::IsIpv4() const
{
    static constexpr uint8_t kMapped[kMappedPrefixBytes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(bytes_.data(), kMapped, kMappedPrefixBytes) == 0;
}

uint32_t IpAddress::Ipv4() const
{
    // Reads bytes 12-15 whatever the first twelve hold.
    return uint32_t(bytes_[12]) << 24 | uint32_t(bytes_[13]) << 16 | uint32_t(bytes_[14]) << 8 | bytes_[15];
}

bool IpAddress::IsUnspecified() const
{
    return IsIpv4() ? Ipv4() == 0 : *this == IpAddress();
}

AddressScope IpAddress::Scope() const
{
    if (IsIpv4())
        return Ipv4Scope(Ipv4());
    static constexpr Bytes kLoopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (bytes_ == kLoopback)
        return AddressScope::Loopback;
    // The first byte is FE and the top two bits of the second are 10.
    if (bytes_[0] == 0xFE && (bytes_[1] & 0xC0) == 0x80)  // fe80::/10
        return AddressScope::LinkLocal;
    // fc00::/7 unique-local, and the site-local fec0::/10 it replaced.
    if ((bytes_[0] & 0xFE) == 0xFC || (bytes_[0] == 0xFE && (bytes_[1] & 0xC0) == 0xC0))
        return AddressScope::Private;
    return AddressScope::Global;
}

std::string IpAddress::ToString() const
{
    return IsIpv4() ? DottedText(Ipv4()) : Ipv6Text(bytes_);
}

size_t std::hash<IpAddress>::operator()(const IpAddress& address) const noexcept
{
    uint64_t high = 0;
    uint64_t low = 0;
    // Every IPv4 address has its first eight bytes zero, so its hash rests on the last eight; the
    // multiply by an odd constant spreads the first half before the xor.
    std::memcpy(&high, address.bytes().data(), sizeof high);
    std::memcpy(&low, address.bytes().data() + sizeof high, sizeof low);
    return std::hash<uint64_t>()(high * 0x9E3779B97F4A7C15ULL ^ low);
}

SocketAddress ToSocketAddress(const IpAddress& address, uint16_t port)
{
    SocketAddress socket;
    if (address.IsIpv4()) {
        // The storage is zeroed by SocketAddress's initializer, so fields not set here, such as
        // the IPv6 flow info and scope, stay zero.
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&socket.storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        // An IPv4 address goes out as AF_INET, not as a mapped AF_INET6 address.
        ipv4->sin_addr.s_addr = htonl(address.Ipv4());
        socket.length = sizeof(sockaddr_in);
    } else {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&socket.storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        std::memcpy(ipv6->sin6_addr.s6_addr, address.bytes().data(), address.bytes().size());
        socket.length = sizeof(sockaddr_in6);
    }
    return socket;
}

std::optional<Endpoint> FromSocketAddress(const sockaddr* address, socklen_t length)
{
    if (!address)
        return std::nullopt;
    // The length check keeps a short buffer from being read as a whole structure; only the address
    // and port are taken.
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        return Endpoint{IpAddress::Ipv4(ntohl(ipv4->sin_addr.s_addr)), ntohs(ipv4->sin_port)};
    }
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
        IpAddress::Bytes bytes;
        std::memcpy(bytes.data(), ipv6->sin6_addr.s6_addr, bytes.size());
        return Endpoint{IpAddress::FromBytes(bytes), ntohs(ipv6->sin6_port)};
    }
    return std::nullopt;
}
