// Prefixes: how they are written and read, which addresses they hold, and
// the block a client is counted by.
#include "support/ip_prefix.h"

#include <gtest/gtest.h>

namespace {

// A failed parse fails the test but returns the default address, so the test goes on.
IpAddress Address(std::string_view text)
{
    std::optional<IpAddress> address = IpAddress::Parse(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(IpAddress());
}

}  // namespace

TEST(IpPrefix, TextIsReadWithTheBitsBeyondTheLengthCleared)
{
    struct Case {
        std::string_view text;
        std::optional<std::string_view> printed;
    } const cases[] = {
        {"192.0.2.0/24", "192.0.2.0/24"},
        {"192.0.2.77/24", "192.0.2.0/24"},
        {"192.0.2.7", "192.0.2.7"},
        {"192.0.2.7/32", "192.0.2.7"},
        {"0.0.0.0/0", "0.0.0.0/0"},
        {"10.200.0.0/9", "10.128.0.0/9"},
        {"2001:db8:1:2::/64", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:3:4:5:6/64", "2001:db8:1:2::/64"},
        {"2001:db8::1", "2001:db8::1"},
        {"2001:db8::1/128", "2001:db8::1"},
        {"::/0", "::/0"},
        {"::ffff:192.0.2.0/120", "192.0.2.0/24"},  // a mapped length counts all 128 bits
        {"::ffff:0:0/96", "0.0.0.0/0"},
        {"::ffff:192.0.2.1", "192.0.2.1"},
        {"192.0.2.0/33", {}},
        {"2001:db8::/129", {}},
        {"192.0.2.0/", {}},
        {"/24", {}},
        {"192.0.2.0/24/1", {}},
        {"192.0.2.0/ 24", {}},
        {"192.0.2.0/-1", {}},
        {"192.0.2.0/2a", {}},
        {"192.0.2.0/0024", {}},
        {"garbage/8", {}},
        {"", {}},
        {"fe80::1%eth0/64", {}},
    };
    for (const Case& c : cases) {
        std::optional<IpPrefix> prefix = IpPrefix::Parse(c.text);
        ASSERT_EQ(prefix.has_value(), c.printed.has_value()) << c.text;
        if (prefix) {
            EXPECT_EQ(prefix->ToString(), *c.printed) << c.text;
        }
    }
}

// In 2001:db8::/31 the second group 0x0db8 keeps all bits but its last, so 0x0db9 shares them and
// 0x0dba does not. A mapped address is held by IPv4 prefixes only.
TEST(IpPrefix, HoldsTheAddressesOfItsOwnFamilyThatShareItsBits)
{
    struct Case {
        std::string_view prefix;
        std::string_view address;
        bool contains;
    } const cases[] = {
        {"192.0.2.0/24", "192.0.2.0", true},
        {"192.0.2.0/24", "192.0.2.255", true},
        {"192.0.2.0/24", "192.0.3.0", false},
        {"192.0.2.0/24", "192.0.1.255", false},
        {"192.0.2.0/24", "::ffff:192.0.2.9", true},  // the same client on a dual-stack socket
        {"192.0.2.0/24", "2001:db8::1", false},
        {"10.0.0.0/8", "10.255.255.255", true},
        {"10.0.0.0/8", "11.0.0.0", false},
        {"192.0.2.7", "192.0.2.7", true},
        {"192.0.2.7", "192.0.2.8", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "::1", false},
        {"2001:db8:1:2::/64", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2::/64", "2001:db8:1:3::", false},
        {"2001:db8:1:2::/64", "192.0.2.1", false},
        {"2001:db8::/31", "2001:db9::1", true},
        {"2001:db8::/31", "2001:dba::1", false},
        {"2001:db8::5", "2001:db8::5", true},
        {"2001:db8::5", "2001:db8::6", false},
        {"::/0", "2001:db8::1", true},
        {"::/0", "192.0.2.1", false},  // IPv4 stays out of every IPv6 prefix
        {"::/0", "::ffff:192.0.2.1", false},
    };
    for (const Case& c : cases) {
        std::optional<IpPrefix> prefix = IpPrefix::Parse(c.prefix);
        ASSERT_TRUE(prefix) << c.prefix;
        EXPECT_EQ(prefix->Contains(Address(c.address)), c.contains) << c.prefix << " " << c.address;
    }
}

TEST(IpPrefix, LengthAndFamilyAreTheNetworksOwn)
{
    IpPrefix ipv4(Address("192.0.2.99"), 24);
    EXPECT_TRUE(ipv4.IsIpv4());
    EXPECT_EQ(ipv4.length(), 24);
    EXPECT_EQ(ipv4.network(), Address("192.0.2.0"));
    IpPrefix ipv6(Address("2001:db8::99"), 48);
    EXPECT_FALSE(ipv6.IsIpv4());
    EXPECT_EQ(ipv6.length(), 48);
    EXPECT_EQ(ipv6.network(), Address("2001:db8::"));
    // A length past the family's 32 bits is held to 32, which prints as the bare address.
    EXPECT_EQ(IpPrefix(Address("192.0.2.1"), 99).ToString(), "192.0.2.1");  // lengths are held to the family's
}

// An IPv4 client is counted by its whole address, mapped or not. An IPv6 client is counted by its
// /64, so ::1 gives ::/64.
TEST(ClientNetwork, AnIpv6ClientIsCountedByItsSlash64)
{
    struct Case {
        std::string_view address;
        std::string_view network;
    } const cases[] = {
        {"192.0.2.1", "192.0.2.1"},
        {"::ffff:192.0.2.1", "192.0.2.1"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientNetwork(Address(c.address)).ToString(), c.network) << c.address;
    // Two addresses in the same /64 count as one client. Two IPv4 addresses stay two.
    EXPECT_EQ(ClientNetwork(Address("2001:db8:1:2::1")), ClientNetwork(Address("2001:db8:1:2:ffff::9")));
    EXPECT_NE(ClientNetwork(Address("192.0.2.1")), ClientNetwork(Address("192.0.2.2")));
}
