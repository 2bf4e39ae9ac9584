#include "support/ip_addresses.h"

#include "support/unique_fd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace {

struct FreeIfAddrs {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

bool IsReachableIpv4(const ifaddrs& entry)
{
    return entry.ifa_addr && entry.ifa_addr->sa_family == AF_INET && (entry.ifa_flags & IFF_UP) &&
           !(entry.ifa_flags & IFF_LOOPBACK);
}

std::string DottedText(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

std::optional<std::vector<std::string>> EnumIPs()
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return std::nullopt;
    std::unique_ptr<ifaddrs, FreeIfAddrs> list(raw);
    std::vector<std::string> addresses;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!IsReachableIpv4(*entry))
            continue;
        std::string text = DottedText(entry->ifa_addr);
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(std::move(text));
    }
    return addresses;
}

bool CanBindIpv4(std::string_view address)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    std::string text(address);
    if (::inet_pton(AF_INET, text.c_str(), &where.sin_addr) != 1)
        return false;
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe)
        return false;
    return ::bind(probe.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}
