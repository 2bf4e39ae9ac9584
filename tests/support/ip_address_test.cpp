// Addresses as text: what is read, how it prints, and the IPv4 client a
// dual-stack socket reports as ::ffff:a.b.c.d being the IPv4 address.
#include "support/ip_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <unordered_set>

namespace {

// A failed parse fails the test but returns the default address, which is "::", so the calling
// test can go on.
IpAddress Address(std::string_view text)
{
    std::optional<IpAddress> address = IpAddress::Parse(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(IpAddress());
}

}  // namespace

TEST(IpAddress, TextIsReadAndPrintedInItsCompressedForm)
{
    struct Case {
        std::string_view text;
        std::string_view printed;
        bool ipv4;
    } const cases[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"0.0.0.0", "0.0.0.0", true},
        {"255.255.255.255", "255.255.255.255", true},
        {"10.0.100.9", "10.0.100.9", true},
        {"::", "::", false},
        {"::1", "::1", false},
        {"2001:DB8::1", "2001:db8::1", false},  // lower case
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1", false},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", false},     // the first of two equal runs
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1", false},           // the longest run
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", false},  // one zero group stays
        {"1:0:0:0:0:0:0:0", "1::", false},
        {"0:0:0:0:0:0:0:1", "::1", false},
        {"fe80::1:2", "fe80::1:2", false},
        {"2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", false},
        {"::ffff:192.0.2.1", "192.0.2.1", true},  // IPv4-mapped: the IPv4 address
        {"::FFFF:c000:0201", "192.0.2.1", true},
        {"::192.0.2.1", "::c000:201", false},  // the old IPv4-compatible form is not IPv4
        {"64:ff9b::192.0.2.1", "64:ff9b::c000:201", false},
    };
    for (const Case& c : cases) {
        std::optional<IpAddress> address = IpAddress::Parse(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->ToString(), c.printed) << c.text;
        EXPECT_EQ(address->IsIpv4(), c.ipv4) << c.text;
        // Printing and reading back must give the same address for every case.
        EXPECT_EQ(IpAddress::Parse(address->ToString()), address) << c.text;
    }
}

TEST(IpAddress, AnythingButAnAddressIsRefused)
{
    // Blanks, missing or extra parts, and leading zeros are refused. So are signs, hex, a
    // full-width digit, names, brackets, zone indexes, prefixes and ports. The two views with an
    // embedded NUL are 8 bytes long, so Parse must look at the whole view and not stop at the NUL.
    const std::string_view refused[] = {
        "",
        " 192.0.2.1",
        "192.0.2.1 ",
        "192.0.2",
        "192.0.2.1.5",
        "192.0.2.",
        ".192.0.2",
        "192..2.1",
        "256.0.2.1",
        "01.2.3.4",  // leading zeros read as octal elsewhere: never the same address
        "1.2.3.04",
        "+1.2.3.4",
        "1.2.3.-4",
        "0x7f.0.0.1",
        "１.2.3.4",
        "localhost",
        "[::1]",
        "fe80::1%eth0",
        "::1:",
        ":::",
        "1::2::3",
        "12345::",
        "1:2:3:4:5:6:7:8:9",
        "::ffff:1.2.3.04",
        "2001:db8::/64",
        "192.0.2.1/32",
        "192.0.2.1:80",
        std::string_view("::1\0junk", 8),
        std::string_view("1.2.3.4\0", 8),
        "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.2555",
    };
    for (std::string_view text : refused)
        EXPECT_FALSE(IpAddress::Parse(text)) << '"' << text << '"';
}

TEST(IpAddress, ScopeSaysHowFarTheAddressReaches)
{
    struct Case {
        std::string_view text;
        AddressScope scope;
    } const cases[] = {
        {"127.0.0.1", AddressScope::Loopback},    {"127.255.0.1", AddressScope::Loopback},
        {"::1", AddressScope::Loopback},          {"::ffff:127.0.0.1", AddressScope::Loopback},
        {"169.254.3.4", AddressScope::LinkLocal}, {"fe80::1", AddressScope::LinkLocal},
        {"febf::1", AddressScope::LinkLocal},     {"10.1.2.3", AddressScope::Private},
        {"172.16.0.1", AddressScope::Private},    {"172.31.255.255", AddressScope::Private},
        {"192.168.1.1", AddressScope::Private},   {"100.64.0.1", AddressScope::Private},  // carrier-grade NAT
        {"fd12:3456::1", AddressScope::Private},  {"fc00::1", AddressScope::Private},
        {"fec0::1", AddressScope::Private},       {"172.32.0.1", AddressScope::Global},
        {"100.128.0.1", AddressScope::Global},    {"203.0.113.9", AddressScope::Global},
        {"2001:db8::1", AddressScope::Global},    {"2a00:1450::1", AddressScope::Global},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Address(c.text).Scope(), c.scope) << c.text;
}

TEST(IpAddress, UnspecifiedIsEveryAddressOfOneFamily)
{
    EXPECT_TRUE(Address("::").IsUnspecified());
    EXPECT_TRUE(Address("0.0.0.0").IsUnspecified());
    EXPECT_NE(Address("::"), Address("0.0.0.0"));
    EXPECT_FALSE(Address("::1").IsUnspecified());
    EXPECT_FALSE(Address("0.0.0.1").IsUnspecified());
    EXPECT_EQ(IpAddress(), Address("::"));
}

TEST(IpAddress, AMappedClientIsItsIpv4Address)
{
    // All three spellings name 192.0.2.1. They compare and hash alike, so the set keeps one.
    std::unordered_set<IpAddress> seen{Address("192.0.2.1"), Address("::ffff:192.0.2.1"), Address("::ffff:c000:201")};
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(Address("::ffff:192.0.2.1").Ipv4(), 0xC0000201u);
    EXPECT_EQ(IpAddress::Ipv4(0xC0000201), Address("192.0.2.1"));
}

TEST(IpAddress, SocketAddressesBothWays)
{
    struct Case {
        std::string_view text;
        int family;
    } const cases[] = {
        {"192.0.2.1", AF_INET},    {"0.0.0.0", AF_INET},          {"::", AF_INET6},
        {"2001:db8::5", AF_INET6}, {"::ffff:192.0.2.1", AF_INET},  // listened on as the IPv4 address
    };
    for (const Case& c : cases) {
        // The family follows IsIpv4, so the mapped address becomes an AF_INET socket address. Port
        // 8080 must survive the trip there and back.
        SocketAddress socket = ToSocketAddress(Address(c.text), 8080);
        EXPECT_EQ(socket.family(), c.family) << c.text;
        std::optional<Endpoint> back = FromSocketAddress(socket.get(), socket.length);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->address, Address(c.text)) << c.text;
        EXPECT_EQ(back->port, 8080) << c.text;
    }

    // A dual-stack socket reports an IPv4 client as mapped.
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    peer.sin6_port = htons(50000);
    // inet_pton returns 1 only when the text was read.
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:203.0.113.9", &peer.sin6_addr), 1);
    std::optional<Endpoint> client = FromSocketAddress(reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->address.ToString(), "203.0.113.9");
    EXPECT_EQ(client->port, 50000);

    // An IPv6 socket address with the shorter IPv4 length is cut short and refused.
    EXPECT_FALSE(FromSocketAddress(reinterpret_cast<sockaddr*>(&peer), sizeof(sockaddr_in)));  // cut short
    sockaddr unknown{};
    unknown.sa_family = AF_UNIX;
    // A family other than the two IP families is refused, and so is a null pointer.
    EXPECT_FALSE(FromSocketAddress(&unknown, sizeof unknown));
    EXPECT_FALSE(FromSocketAddress(nullptr, 0));
}
