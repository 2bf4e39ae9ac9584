#include "server/engine/forwarded_client.h"

#include "support/authority.h"
#include "support/text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kWhiteSpace = " \t";

// The parts of `text` between separators, blanks around each dropped.
// Quoted strings are not looked into: no address, port or obfuscated name
// holds a comma or a semicolon, and a quote left open by whoever wrote the
// start of the list must not swallow the hops proxies added after it.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t end = text.find(separator, start);
        parts.push_back(TrimView(text.substr(start, end - start), kWhiteSpace));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// A token as it stands, or a quoted string without its quotes and escapes.
std::optional<std::string> Unquoted(std::string_view value)
{
    if (!value.starts_with('"'))
        return std::string(value);
    if (value.size() < 2 || !value.ends_with('"'))
        return std::nullopt;
    std::string text;
    for (size_t at = 1; at + 1 < value.size(); ++at) {
        if (value[at] == '\\')
            ++at;
        text += value[at];
    }
    return text;
}

// "192.0.2.60", "192.0.2.60:4711", "2001:db8::17", "[2001:db8::17]:4711".
std::optional<IpAddress> NodeAddress(std::string_view node)
{
    if (std::optional<IpAddress> address = IpAddress::Parse(node))
        return address;
    std::optional<Authority> authority = SplitAuthority(node);
    return authority && authority->zone.empty() ? IpAddress::Parse(authority->host) : std::nullopt;
}

// The "for" node of one Forwarded element ("for=x;proto=http;by=y").
std::optional<IpAddress> ForwardedFor(std::string_view element)
{
    for (std::string_view pair : Split(element, ';')) {
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos || !EqualsIgnoreCase(TrimView(pair.substr(0, equals)), "for"))
            continue;
        std::optional<std::string> node = Unquoted(TrimView(pair.substr(equals + 1)));
        return node ? NodeAddress(*node) : std::nullopt;
    }
    return std::nullopt;
}

// Every hop the header lines name, in order; nothing for a hop that names
// no address. Empty list elements are no hops (RFC 9110, section 5.6.1).
std::vector<std::optional<IpAddress>> Hops(ForwardedHeader header, std::span<const std::string_view> values)
{
    std::vector<std::optional<IpAddress>> hops;
    for (std::string_view value : values) {
        for (std::string_view element : Split(value, ',')) {
            if (!element.empty())
                hops.push_back(header == ForwardedHeader::Forwarded ? ForwardedFor(element) : NodeAddress(element));
        }
    }
    return hops;
}

}  // namespace

IpAddress ForwardedClient(const IpAddress& peer, std::span<const IpPrefix> trusted, ForwardedHeader header,
                          std::span<const std::string_view> values)
{
    auto isTrusted = [&](const IpAddress& address) {
        return std::any_of(trusted.begin(), trusted.end(),
                           [&](const IpPrefix& prefix) { return prefix.Contains(address); });
    };
    IpAddress client = peer;
    if (!isTrusted(client))
        return client;
    std::vector<std::optional<IpAddress>> hops = Hops(header, values);
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        if (!*hop)
            return client;
        client = **hop;
        if (!isTrusted(client))
            return client;
    }
    return client;
}
