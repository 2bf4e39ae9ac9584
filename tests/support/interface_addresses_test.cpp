// The machine's addresses as rtnetlink gives them. On the machine itself
// they must agree with getifaddrs; in a network namespace of its own
// (support.InterfaceAddressesInNamespace, through run_in_network_namespace.sh)
// the test makes interfaces and addresses of each kind and checks the flags.
#include "support/interface_addresses.h"

#include "support/ip_addresses.h"
#include "support/ip_prefix.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

// One address on one interface, comparable across both sources. The defaulted == lets whole
// vectors be compared.
struct Listed {
    std::string interfaceName;
    std::string address;
    bool operator==(const Listed&) const = default;
};

// Lets gtest print the entries of a mismatched list.
std::ostream& operator<<(std::ostream& out, const Listed& listed)
{
    return out << listed.interfaceName << " " << listed.address;
}

// What getifaddrs lists for the interfaces that are up.
std::vector<Listed> GetifaddrsList()
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return {};
    // Frees the list on every way out of the function.
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
    std::vector<Listed> listed;
    for (const ifaddrs* at = raw; at; at = at->ifa_next) {
        // Entries without an address and interfaces that are down are skipped.
        if (!at->ifa_addr || !(at->ifa_flags & IFF_UP))
            continue;
        // Any family but IPv6 is passed with the IPv4 length. Entries FromSocketAddress cannot
        // read are left out.
        socklen_t length = at->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (std::optional<Endpoint> endpoint = FromSocketAddress(at->ifa_addr, length))
            listed.push_back({at->ifa_name, endpoint->address.ToString()});
    }
    return listed;
}

std::vector<Listed> OwnList(const std::vector<InterfaceAddress>& entries)
{
    std::vector<Listed> listed;
    for (const InterfaceAddress& entry : entries)
        listed.push_back({entry.interfaceName, entry.address.ToString()});
    return listed;
}

void RunCommand(const std::string& command)
{
    // std::system returns 0 only when the command ran and exited with 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void WriteSetting(const std::string& path, std::string_view value)
{
    std::ofstream file(path);
    file << value;
    // Closing first flushes the write, so the check below also catches a failed write to /proc.
    file.close();
    ASSERT_TRUE(file) << path;
}

const InterfaceAddress* Find(const std::vector<InterfaceAddress>& entries, std::string_view address)
{
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const InterfaceAddress& entry) { return entry.address.ToString() == address; });
    return found == entries.end() ? nullptr : &*found;
}

const InterfaceAddress* FindTemporary(const std::vector<InterfaceAddress>& entries)
{
    auto found = std::find_if(entries.begin(), entries.end(),
                              [](const InterfaceAddress& entry) { return entry.temporary; });
    return found == entries.end() ? nullptr : &*found;
}

// A namespace made for the test holds nothing but its loopback interface:
// the machine's own network is never changed.
bool OnlyLoopback()
{
    // The array from if_nameindex ends with an entry whose index is 0. A null result means the
    // call failed and counts as loopback only.
    std::unique_ptr<struct if_nameindex, decltype(&::if_freenameindex)> names(::if_nameindex(), &::if_freenameindex);
    for (const struct if_nameindex* at = names.get(); at && at->if_index != 0; ++at)
        if (std::string_view(at->if_name) != "lo")
            return false;
    return true;
}

}  // namespace

TEST(InterfaceAddresses, AgreeWithGetifaddrs)
{
    std::optional<std::vector<InterfaceAddress>> entries = ReadInterfaceAddresses();
    ASSERT_TRUE(entries);
    // The vectors are compared whole, so both sources must also list the addresses in the same
    // order.
    EXPECT_EQ(OwnList(*entries), GetifaddrsList());
    for (const InterfaceAddress& entry : *entries) {
        EXPECT_EQ(entry.loopbackInterface, entry.interfaceName == "lo") << entry.interfaceName;
        EXPECT_GE(entry.prefixLength, 0);
        // The prefix length is held to the family's bits: 32 for IPv4 and 128 for IPv6.
        EXPECT_LE(entry.prefixLength, entry.address.IsIpv4() ? 32 : 128);
    }
}

TEST(InterfaceAddressesInNamespace, EachKindOfAddressIsFlagged)
{
    // Runs only where the environment variable is set, because the test adds interfaces and must
    // not touch the machine's own network.
    if (!std::getenv("KX_PRIVATE_NETWORK"))
        GTEST_SKIP() << "needs a network namespace of its own (run_in_network_namespace.sh)";
    ASSERT_TRUE(OnlyLoopback()) << "the namespace is not the test's own";
    RunCommand("ip link set lo up");
    // lan0: up, with addresses of every kind. Privacy addresses are made
    // from the one marked mngtmpaddr, at once since no address detection
    // runs on lan0.
    RunCommand("ip link add lan0 type veth peer name lan1 && ip link set lan1 up");
    // accept_dad 0 turns off duplicate address detection on lan0, so its addresses are never
    // tentative. use_tempaddr 2 makes privacy addresses and prefers them.
    WriteSetting("/proc/sys/net/ipv6/conf/lan0/accept_dad", "0");
    WriteSetting("/proc/sys/net/ipv6/conf/lan0/use_tempaddr", "2");
    RunCommand("ip link set lan0 up");
    RunCommand("ip addr add 192.0.2.5/24 dev lan0");
    // mngtmpaddr asks the kernel to make temporary addresses in this address's /64.
    RunCommand("ip addr add 2001:db8:1:2::5/64 dev lan0 mngtmpaddr");
    RunCommand("ip addr add fd00::7/64 dev lan0");
    // A preferred lifetime of 0 makes the address deprecated at once while it stays on the
    // interface.
    RunCommand("ip addr add 2001:db8:9::9/64 dev lan0 preferred_lft 0");
    // lan2: up but its peer is not, so address detection never ends.
    RunCommand("ip link add lan2 type veth peer name lan3 && ip link set lan2 up");
    RunCommand("ip addr add 2001:db8:7::7/64 dev lan2");
    // lan4: down; its address is left out.
    RunCommand("ip link add lan4 type veth peer name lan5 && ip addr add 198.51.100.4/24 dev lan4");

    std::optional<std::vector<InterfaceAddress>> entries;
    // The kernel adds the privacy address some time after the command returns, so the read is
    // repeated until one appears. The last read is the one checked below.
    ASSERT_TRUE(testing_support::WaitFor([&] {
        entries = ReadInterfaceAddresses();
        return entries && FindTemporary(*entries);
    })) << "no privacy address appeared";

    struct Expected {
        std::string_view address;
        std::string_view interfaceName;
        int prefixLength;
        AddressScope scope;
        bool loopback, temporary, deprecated, tentative;
    } const expected[] = {
        {"127.0.0.1", "lo", 8, AddressScope::Loopback, true, false, false, false},
        {"::1", "lo", 128, AddressScope::Loopback, true, false, false, false},
        {"192.0.2.5", "lan0", 24, AddressScope::Global, false, false, false, false},
        {"2001:db8:1:2::5", "lan0", 64, AddressScope::Global, false, false, false, false},
        {"fd00::7", "lan0", 64, AddressScope::Private, false, false, false, false},
        {"2001:db8:9::9", "lan0", 64, AddressScope::Global, false, false, true, false},
        {"2001:db8:7::7", "lan2", 64, AddressScope::Global, false, false, false, true},
    };
    for (const Expected& e : expected) {
        const InterfaceAddress* entry = Find(*entries, e.address);
        ASSERT_TRUE(entry) << e.address;
        EXPECT_EQ(entry->interfaceName, e.interfaceName) << e.address;
        EXPECT_EQ(entry->prefixLength, e.prefixLength) << e.address;
        EXPECT_EQ(entry->address.Scope(), e.scope) << e.address;
        EXPECT_EQ(entry->loopbackInterface, e.loopback) << e.address;
        EXPECT_EQ(entry->temporary, e.temporary) << e.address;
        EXPECT_EQ(entry->deprecated, e.deprecated) << e.address;
        EXPECT_EQ(entry->tentative, e.tentative) << e.address;
        // IsStable holds exactly when none of the three flags is set.
        EXPECT_EQ(entry->IsStable(), !e.temporary && !e.deprecated && !e.tentative) << e.address;
    }
    const InterfaceAddress* temporary = FindTemporary(*entries);
    EXPECT_EQ(temporary->interfaceName, "lan0");
    // The privacy address lies in the /64 of the mngtmpaddr address 2001:db8:1:2::5.
    EXPECT_EQ(ClientNetwork(temporary->address).ToString(), "2001:db8:1:2::/64");
    EXPECT_FALSE(temporary->IsStable());
    // lan0 also holds a link-local address that the test did not set, so only its scope is
    // checked.
    EXPECT_TRUE(std::any_of(entries->begin(), entries->end(), [](const InterfaceAddress& entry) {
        return entry.interfaceName == "lan0" && entry.address.Scope() == AddressScope::LinkLocal;
    }));
    // lan4 was never brought up, so its address must not be listed.
    EXPECT_FALSE(Find(*entries, "198.51.100.4"));
    EXPECT_EQ(OwnList(*entries), GetifaddrsList());

    // InterfaceIpv4Addresses keeps loopback, while EnumIPs and FirstNonLoopbackIpv4 skip it. None
    // of them lists lan4's address.
    EXPECT_EQ(InterfaceIpv4Addresses(), (std::vector<std::string>{"127.0.0.1", "192.0.2.5"}));
    EXPECT_EQ(FirstNonLoopbackIpv4(), "192.0.2.5");
    EXPECT_EQ(EnumIPs(), std::vector<std::string>{"192.0.2.5"});
}
