#include "support/interface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace {

struct InterfaceListFree {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

bool IsLoopback(std::string_view address) { return address.starts_with("127."); }

}  // namespace

std::vector<std::string> InterfaceIpv4Addresses()
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return {};
    std::unique_ptr<ifaddrs, InterfaceListFree> list(raw);
    std::vector<std::string> addresses;
    for (ifaddrs* at = raw; at; at = at->ifa_next) {
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || !(at->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text))
            addresses.emplace_back(text);
    }
    return addresses;
}

std::string FirstNonLoopbackIpv4()
{
    for (std::string& address : InterfaceIpv4Addresses())
        if (!IsLoopback(address))
            return address;
    return {};
}
