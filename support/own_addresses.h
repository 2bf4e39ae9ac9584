// The machine's own IPv4 addresses, and whether an address can be listened
// on here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The IPv4 addresses of the network interfaces that are up, dotted, in
// interface order; loopback interfaces and repeats left out.
std::vector<std::string> InterfaceIpv4Addresses();

// Whether a dotted IPv4 address is one a socket can be bound to on this
// machine (a port is not asked for: any free one serves the test).
bool CanBindIpv4(std::string_view address);
