#include "support/ip_addresses.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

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
    }
    EXPECT_EQ(EnumIPs(), addresses);
}
