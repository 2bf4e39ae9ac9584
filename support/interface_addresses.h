// The machine's addresses, from its network interfaces. Read through
// rtnetlink rather than getifaddrs, which leaves out the flags that tell
// a stable IPv6 address from a passing one.
#pragma once

#include "support/ip_address.h"

#include <optional>
#include <string>
#include <vector>

struct InterfaceAddress {
    IpAddress address;
    int prefixLength = 0;
    std::string interfaceName;
    bool loopbackInterface = false;
    // An IPv6 privacy address (RFC 8981), replaced every day by design.
    bool temporary = false;
    // Being given up: its preferred lifetime is over.
    bool deprecated = false;
    // Not usable yet or at all: duplicate address detection is running or
    // has failed.
    bool tentative = false;

    // Neither temporary, deprecated nor tentative: an address to tell
    // others or to listen on.
    bool IsStable() const { return !temporary && !deprecated && !tentative; }
};

// The addresses of the interfaces that are up, in the kernel's order
// (interface by interface, IPv4 before IPv6); nothing when the interfaces
// cannot be read.
std::optional<std::vector<InterfaceAddress>> ReadInterfaceAddresses();

// Dotted addresses of the interfaces that are up, in interface order,
// loopback included.
std::vector<std::string> InterfaceIpv4Addresses();
// The first of them that is not a loopback address; empty when there is none.
std::string FirstNonLoopbackIpv4();
