/*
 * Splits a Host header or URL authority into host, zone and port, and formats a host and port back
 * into one. The parts are views into the given text, so that text must outlive the result. A
 * leading bracket selects the IPv6 path, which checks the address and its zone; otherwise
 * everything before the first colon is the host. Both paths then hand the remainder to the port
 * reader.
 */
#include "support/authority.h"

#include "support/ip_address.h"

#include <algorithm>

namespace {

constexpr std::string_view kZoneMark = "%25";

// RFC 3986's unreserved characters, all a zone may hold here.
bool IsZoneChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// What follows the host: nothing, or ":" and a port of up to five digits.
bool ReadPort(std::string_view rest, std::optional<uint16_t>& port)
{
    if (rest.empty())
        return true;
    // Six characters are the colon and five digits, so ":123456" is refused before the sum below
    // could grow past 99999.
    if (rest.front() != ':' || rest.size() > 6)
        return false;
    rest.remove_prefix(1);
    uint32_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > UINT16_MAX)
        return false;
    // A bare ":" passes with the port left unset, as in "host:".
    if (!rest.empty())
        port = static_cast<uint16_t>(value);
    return true;
}

// "v6", "v6%zone" or "v6%25zone", the inside of the brackets.
bool ReadBracketed(std::string_view inside, Authority& authority)
{
    size_t percent = inside.find('%');
    authority.host = inside.substr(0, percent);
    if (percent != std::string_view::npos) {
        std::string_view zone = inside.substr(percent);
        // "%25eth0" and "%eth0" both give the zone "eth0"; "%25" alone leaves it empty, which
        // fails below.
        zone.remove_prefix(zone.starts_with(kZoneMark) ? kZoneMark.size() : 1);
        if (zone.empty() || !std::all_of(zone.begin(), zone.end(), IsZoneChar))
            return false;
        authority.zone = zone;
    }
    std::optional<IpAddress> address = IpAddress::Parse(authority.host);
    return address && authority.host.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<Authority> SplitAuthority(std::string_view text)
{
    Authority authority;
    std::string_view rest;
    if (text.starts_with('[')) {
        size_t close = text.find(']');
        // With no ']' the authority is refused.
        if (close == std::string_view::npos || !ReadBracketed(text.substr(1, close - 1), authority))
            return std::nullopt;
        rest = text.substr(close + 1);
    } else {
        size_t colon = text.find(':');
        authority.host = text.substr(0, colon);
        // A second colon fails in the port reader instead: "::1" gives an empty host and the rest
        // "::1", whose second ':' is not a digit.
        if (authority.host.find_first_of("[]") != std::string_view::npos)
            return std::nullopt;
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (!ReadPort(rest, authority.port))
        return std::nullopt;
    return authority;
}

std::string FormatAuthority(std::string_view host, std::optional<uint16_t> port)
{
    std::string text;
    if (host.find(':') != std::string_view::npos) {
        size_t percent = host.find('%');
        text = "[" + std::string(host.substr(0, percent));
        // The single "%" becomes "%25", so "fe80::1%eth0" with port 80 is written
        // "[fe80::1%25eth0]:80".
        if (percent != std::string_view::npos)
            text += std::string(kZoneMark) + std::string(host.substr(percent + 1));
        text += "]";
    } else {
        text = host;
    }
    if (port)
        text += ":" + std::to_string(*port);
    return text;
}
