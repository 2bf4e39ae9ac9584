// The machine's own IPv4 addresses, and whether an address can be listened
// on here.
#pragma once

#include "support/ip_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Dotted IPv4 addresses of the interfaces that are up, in the kernel's
// interface order, each address once. Loopback interfaces are left out:
// nobody else can reach the machine through them. Nothing when the
// interfaces cannot be read.
std::optional<std::vector<std::string>> EnumIPs();

// Whether a socket can be bound to the address on this machine (a port is
// not asked for: any free one serves the test).
bool CanBind(const IpAddress& address);
// The same for a dotted IPv4 address.
bool CanBindIpv4(std::string_view address);
