/*
 * Filters the interfaces read from the system down to address texts worth watching. IsWatchable
 * judges each entry, WatchableAddresses keeps the order and drops repeats, and
 * ReadWatchableAddresses returns nothing when the read fails.
 */
#include "lanterne/watchable_addresses.h"

#include <algorithm>

namespace {

bool IsWatchable(const InterfaceAddress& entry)
{
    if (entry.address.IsIpv4())
        return !entry.loopbackInterface;
    return entry.address.Scope() == AddressScope::Global && entry.IsStable();
}

}  // namespace

AddressList WatchableAddresses(const std::vector<InterfaceAddress>& addresses)
{
    AddressList watchable;
    for (const InterfaceAddress& entry : addresses) {
        if (!IsWatchable(entry))
            continue;
        std::string text = entry.address.ToString();
        // The comparison is on text, so an address held by two interfaces appears once, at its
        // first place.
        if (std::find(watchable.begin(), watchable.end(), text) == watchable.end())
            watchable.push_back(std::move(text));
    }
    return watchable;
}

std::optional<AddressList> ReadWatchableAddresses()
{
    std::optional<std::vector<InterfaceAddress>> addresses = ReadInterfaceAddresses();
    if (!addresses)
        return std::nullopt;
    return WatchableAddresses(*addresses);
}
