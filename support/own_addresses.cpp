/*
 * Lists this machine's IPv4 interface addresses through getifaddrs, and tests an address by
 * binding a throwaway TCP socket to it.
 */
#include "support/own_addresses.h"

#include "support/unique_fd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace {

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

}  // namespace

std::vector<std::string> InterfaceIpv4Addresses()
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return {};
    // Ownership is taken right after success, so every later return frees the list.
    std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);

    std::vector<std::string> addresses;
    for (const ifaddrs* at = raw; at; at = at->ifa_next) {
        // Entries with no address, or with a non-IPv4 one, are skipped before the cast to
        // sockaddr_in.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(at->ifa_flags & IFF_UP) || (at->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            continue;
        // A linear search keeps first-seen order while dropping repeats, such as one address
        // listed on two interfaces.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    return addresses;
}

bool CanBindIpv4(std::string_view address)
{
    // Zero-initialised, so sin_port is 0 and the kernel may pick any port; bind fails for an
    // address this machine does not own.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    std::string text(address);
    // inet_pton needs a NUL-terminated string, hence the copy; it returns 1 only for a valid
    // dotted quad.
    if (::inet_pton(AF_INET, text.c_str(), &where.sin_addr) != 1)
        return false;
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe)
        return false;
    return ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}
