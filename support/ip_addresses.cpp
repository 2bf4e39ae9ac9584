/*
 * Builds on the netlink address reader: EnumIPs narrows its list to distinct dotted IPv4 addresses
 * of non-loopback interfaces, and CanBind tries an address by binding a TCP socket to port 0, the
 * socket being closed again when the probe goes out of scope.
 */
#include "support/ip_addresses.h"

#include "support/interface_addresses.h"
#include "support/unique_fd.h"

#include <sys/socket.h>

#include <algorithm>

std::optional<std::vector<std::string>> EnumIPs()
{
    std::optional<std::vector<InterfaceAddress>> entries = ReadInterfaceAddresses();
    if (!entries)
        return std::nullopt;
    std::vector<std::string> addresses;
    for (const InterfaceAddress& entry : *entries) {
        if (!entry.address.IsIpv4() || entry.loopbackInterface)
            continue;
        std::string text = entry.address.ToString();
        // A linear search that keeps first-seen order; an address on two interfaces is listed
        // once.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(std::move(text));
    }
    return addresses;
}

bool CanBind(const IpAddress& address)
{
    SocketAddress where = ToSocketAddress(address, 0);
    UniqueFd probe(::socket(where.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe && ::bind(probe.get(), where.get(), where.length) == 0;
}

bool CanBindIpv4(std::string_view address)
{
    std::optional<IpAddress> parsed = IpAddress::Parse(address);
    return parsed && parsed->IsIpv4() && CanBind(*parsed);
}
