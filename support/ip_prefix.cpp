/*
 * Builds prefixes on IpAddress's 16-byte form: bits_ always counts from the first of the 128 bits,
 * so an IPv4 length n is held as 96 + n and the ::ffff: mapping is part of the network.
 * Construction clears every bit past bits_, so containment is a mask and a compare, and two
 * prefixes for the same block compare equal.
 */
#include "support/ip_prefix.h"

#include <algorithm>

namespace {

constexpr int kAllBits = 128;
constexpr int kMappedBits = 96;  // ::ffff: before an IPv4 address
constexpr int kIpv4Bits = 32;
constexpr int kClientIpv6Bits = 64;

IpAddress::Bytes Masked(IpAddress::Bytes bytes, int bits)
{
    for (int at = 0; at < kAllBits / 8; ++at) {
        int kept = std::clamp(bits - at * 8, 0, 8);
        // The mask keeps the top `kept` bits of the byte: 8 gives 0xFF, 3 gives 0xE0, and 0 gives
        // 0x00 once the value is cut to eight bits.
        bytes[at] &= static_cast<uint8_t>(0xFF00 >> kept);
    }
    return bytes;
}

// A prefix length: decimal digits, at most `most`.
std::optional<int> ParseLength(std::string_view text, int most)
{
    // Three digits suffice for 128 and keep the sum from overflowing.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int length = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + (c - '0');
    }
    return length <= most ? std::optional(length) : std::nullopt;
}

}  // namespace

IpPrefix::IpPrefix(const IpAddress& address, int length)
    : bits_(address.IsIpv4() ? kMappedBits + std::clamp(length, 0, kIpv4Bits) : std::clamp(length, 0, kAllBits))
{
    network_ = IpAddress::FromBytes(Masked(address.bytes(), bits_));
}

std::optional<IpPrefix> IpPrefix::Parse(std::string_view text)
{
    size_t slash = text.find('/');
    std::string_view addressText = text.substr(0, slash);
    std::optional<IpAddress> address = IpAddress::Parse(addressText);
    if (!address)
        return std::nullopt;
    if (slash == std::string_view::npos)
        return IpPrefix(*address, address->IsIpv4() ? kIpv4Bits : kAllBits);
    bool ipv6Text = addressText.find(':') != std::string_view::npos;
    std::optional<int> length = ParseLength(text.substr(slash + 1), ipv6Text ? kAllBits : kIpv4Bits);
    if (!length)
        return std::nullopt;
    if (!ipv6Text || !address->IsIpv4())
        return IpPrefix(*address, *length);
    // An IPv4-mapped address in IPv6 text: the length counts all 128 bits,
    // and a length short of the mapping leaves an IPv6 prefix.
    if (*length < kMappedBits)
        return IpPrefix(IpAddress::FromBytes(Masked(address->bytes(), *length)), *length);
    return IpPrefix(*address, *length - kMappedBits);
}

bool IpPrefix::Contains(const IpAddress& address) const
{
    return address.IsIpv4() == IsIpv4() && Masked(address.bytes(), bits_) == network_.bytes();
}

bool IpPrefix::IsIpv4() const
{
    return network_.IsIpv4();
}

int IpPrefix::length() const
{
    return IsIpv4() ? bits_ - kMappedBits : bits_;
}

std::string IpPrefix::ToString() const
{
    std::string text = network_.ToString();
    // bits_ of 128 is one address, for IPv4 too (96 + 32).
    if (bits_ < kAllBits)
        text += "/" + std::to_string(length());
    return text;
}

IpPrefix ClientNetwork(const IpAddress& address)
{
    // E.g. 2001:db8:1:2:aaaa:: gives 2001:db8:1:2::/64.
    return IpPrefix(address, address.IsIpv4() ? kIpv4Bits : kClientIpv6Bits);
}
