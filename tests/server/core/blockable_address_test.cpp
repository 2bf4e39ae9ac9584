// What the IP Blocking dialog accepts as an address, without a display.
#include "server/core/blockable_address.h"

#include <gtest/gtest.h>

TEST(IpBlockingChecks, AddressesAndPrefixesAreAcceptedInTheirUsualForm)
{
    struct Case {
        const char* typed;
        std::optional<std::string> address;
    } const cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"192.168.0.10", "192.168.0.10"},
        {"  10.1.2.3\t", "10.1.2.3"},  // blanks around it are dropped
        {"", {}},
        {"   ", {}},
        {"256.0.0.1", {}},
        {"1.2.3", {}},
        {"1.2.3.4.5", {}},
        {"1.2.3.", {}},
        {".1.2.3", {}},
        {"1..2.3", {}},
        {"1.2.3.4.", {}},
        {"010.0.0.1", {}},  // the server never writes leading zeros: it would match nobody
        {"1.2.3.0004", {}},
        {"1.2.3.x", {}},
        {"-1.2.3.4", {}},
        {"+1.2.3.4", {}},
        {"1.2 .3.4", {}},
        {"10.0.0.1 10.0.0.2", {}},
        {"localhost", {}},
        {"::1", "::1"},
        {"2001:DB8:0:0::5", "2001:db8::5"},
        {"::ffff:10.0.0.1", "10.0.0.1"},  // an IPv4 client on a dual-stack socket
        {"192.168.0.0/24", "192.168.0.0/24"},
        {"192.168.0.77/24", "192.168.0.0/24"},
        {"10.0.0.1/32", "10.0.0.1"},
        {"2001:db8:1:2::/64", "2001:db8:1:2::/64"},
        {" 2001:db8:1:2:3::/64 ", "2001:db8:1:2::/64"},
        {"192.168.0.0/33", {}},
        {"2001:db8::/129", {}},
        {"192.168.0.0/", {}},
        {"fe80::1%eth0", {}},
        {"[::1]", {}},
        {"::1 ::2", {}},
        {"0x7f.0.0.1", {}},
        {"１.2.3.4", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockableAddress(c.typed), c.address) << '"' << c.typed << '"';
}
