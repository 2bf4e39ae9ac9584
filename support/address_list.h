// Lists of addresses as settings hold them ("127.0.0.1 ::1",
// "192.0.2.0/24, 2001:db8::/32"): entries separated by blanks or commas.
#pragma once

#include "support/ip_address.h"
#include "support/ip_prefix.h"

#include <string>
#include <string_view>
#include <vector>

// The entries of a list, in order.
std::vector<std::string_view> AddressListEntries(std::string_view text);

// Addresses to listen on: IPv4 or IPv6, "0.0.0.0" and "::" for every
// address, an IPv6 one in brackets or not. Each address once, in order;
// one sentence per entry that cannot be listened on, saying why.
struct BindingAddresses {
    std::vector<IpAddress> addresses;
    std::vector<std::string> problems;
};
BindingAddresses ParseBindingAddresses(std::string_view text);

// Addresses and prefixes ("192.0.2.7", "2001:db8::/32"), each once, in
// order; one sentence per entry that is neither.
struct PrefixList {
    std::vector<IpPrefix> prefixes;
    std::vector<std::string> problems;
};
PrefixList ParsePrefixList(std::string_view text);
