// The process-wide cache of reverse lookups, emptied once a day.
#pragma once

#include "support/ip_address.h"

#include <string>

// The host's official name, or `addressText` when the lookup fails. The
// lookup blocks; the cache keeps a second request from repeating it.
std::string HostNameOf(const IpAddress& address, const std::string& addressText);
