// The machine's own addresses as the watch reads them.
#pragma once

#include "lanterne/address_watch.h"
#include "lanterne/watchable_addresses.h"

class SystemAddresses : public AddressSource {
public:
    std::optional<AddressList> Read() override { return ReadWatchableAddresses(); }
};
