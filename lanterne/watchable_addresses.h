// The machine's addresses that friends can be told: IPv4 addresses of the
// interfaces other than loopback, and global IPv6 addresses that stay.
// Link-local and unique-local IPv6 addresses do not reach past the local
// network; temporary (privacy) ones change every day by design and would
// mail friends every day; deprecated and tentative ones are on their way
// out or not yet usable.
#pragma once

#include "lanterne/address_watch.h"
#include "support/interface_addresses.h"

#include <optional>
#include <vector>

// In the order given, each address once.
AddressList WatchableAddresses(const std::vector<InterfaceAddress>& addresses);
// The same for the machine now; nothing when its interfaces cannot be read.
std::optional<AddressList> ReadWatchableAddresses();
