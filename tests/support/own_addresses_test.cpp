// The machine's own addresses and the bind probe, on this machine.
#include "support/own_addresses.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

TEST(OwnAddresses, AreDottedIpv4WithoutLoopbackOrRepeats)
{
    // Each address must parse as dotted IPv4, lie outside 127/8, appear once and be bindable here.
    // An empty list passes without checks.
    std::vector<std::string> addresses = InterfaceIpv4Addresses();
    for (size_t i = 0; i < addresses.size(); ++i) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, addresses[i].c_str(), &parsed), 1) << addresses[i];
        EXPECT_FALSE(addresses[i].starts_with("127.")) << addresses[i];
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(addresses[i], addresses[j]);
        EXPECT_TRUE(CanBindIpv4(addresses[i])) << addresses[i];
    }
}

TEST(OwnAddresses, BindProbe)
{
    // Only exact dotted quads that the machine owns, or the wildcard, are bindable. Host names,
    // trailing spaces, out-of-range octets and three-part forms are refused.
    struct Case {
        const char* address;
        bool bindable;
    } const cases[] = {
        {"127.0.0.1", true},
        {"0.0.0.0", true},
        {"192.0.2.1", false},  // documentation range: no machine owns it
        {"", false},
        {"localhost", false},
        {"127.0.0.1 ", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanBindIpv4(c.address), c.bindable) << '"' << c.address << '"';
}
