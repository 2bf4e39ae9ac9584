/*
 * Checks EnumIPs and CanBindIpv4 against the running machine. Every listed address is dotted IPv4,
 * appears once, is not loopback and can be bound, and a second call gives the same list. The bind
 * probe takes loopback and the wildcard, and refuses unowned or malformed text.
 */
#include "support/ip_addresses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>

TEST(IpAddresses, DottedIpv4OnceEachWithoutLoopback)
{
    std::optional<std::vector<std::string>> addresses = EnumIPs();
    ASSERT_TRUE(addresses.has_value());
    std::set<std::string> seen;
    for (const std::string& address : *addresses) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
        EXPECT_FALSE(address.starts_with("127.")) << address;
        EXPECT_TRUE(seen.insert(address).second) << address;
        EXPECT_TRUE(CanBindIpv4(address)) << address;
    }
    // A second call must give the same list, in the same order.
    EXPECT_EQ(EnumIPs(), addresses);
}

TEST(IpAddresses, BindProbe)
{
    struct Case {
        const char* address;
        bool bindable;
    } const cases[] = {
        {"127.0.0.1", true}, {"0.0.0.0", true},    {"192.0.2.1", false},  // documentation range: no machine owns it
        {"", false},         {"localhost", false}, {"127.0.0.1 ", false}, {"256.1.1.1", false}, {"1.2.3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanBindIpv4(c.address), c.bindable) << '"' << c.address << '"';
}
