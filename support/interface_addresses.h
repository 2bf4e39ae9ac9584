// The machine's IPv4 addresses, from its network interfaces.
#pragma once

#include <string>
#include <vector>

// Dotted addresses of the interfaces that are up, in interface order,
// loopback included.
std::vector<std::string> InterfaceIpv4Addresses();
// The first of them that is not a loopback address; empty when there is none.
std::string FirstNonLoopbackIpv4();
