// Which of the machine's addresses Lanterne offers and watches.
#include "lanterne/watchable_addresses.h"

#include <gtest/gtest.h>

namespace {

// Bits to combine with |. kStable is zero, so Entry's default sets no flag.
enum Flags : unsigned { kStable = 0, kLoopback = 1, kTemporary = 2, kDeprecated = 4, kTentative = 8 };

// The address is dereferenced straight from Parse, so every text given must be a valid address.
InterfaceAddress Entry(const char* address, unsigned flags = kStable)
{
    InterfaceAddress entry;
    entry.address = *IpAddress::Parse(address);
    entry.loopbackInterface = flags & kLoopback;
    entry.temporary = flags & kTemporary;
    entry.deprecated = flags & kDeprecated;
    entry.tentative = flags & kTentative;
    return entry;
}

}  // namespace

// IPv4 is kept unless it is on the loopback interface, even 169.254. IPv6 is kept only when global
// and not temporary, deprecated or tentative, so fe80 and fd00 addresses are dropped.
TEST(WatchableAddresses, IpV4BesideLoopbackAndGlobalIpv6ThatStays)
{
    struct Case {
        InterfaceAddress entry;
        bool watchable;
    } const cases[] = {
        {Entry("192.168.0.5"), true},
        {Entry("10.1.2.5"), true},
        {Entry("203.0.113.9"), true},
        {Entry("169.254.1.1"), true},  // as before: every IPv4 address of an interface beside loopback
        {Entry("127.0.0.1", kLoopback), false},
        {Entry("2001:db8:1:2::5"), true},
        {Entry("2001:db8:1:2:aaaa:bbbb:cccc:dddd", kTemporary), false},
        {Entry("2001:db8:9::9", kDeprecated), false},
        {Entry("2001:db8:7::7", kTentative), false},
        {Entry("fe80::1"), false},
        {Entry("fd00::7"), false},
        {Entry("::1", kLoopback), false},
    };
    // Each entry is tried alone: the list holds its text if it is watchable and is empty
    // otherwise.
    for (const Case& c : cases) {
        AddressList expected;
        if (c.watchable)
            expected.push_back(c.entry.address.ToString());
        EXPECT_EQ(WatchableAddresses({c.entry}), expected) << c.entry.address.ToString();
    }

    EXPECT_EQ(WatchableAddresses({Entry("10.1.2.5"), Entry("2001:db8::5"), Entry("10.1.2.5"), Entry("192.168.0.5"),
                                  Entry("2001:db8::5", kDeprecated), Entry("2001:db8::6")}),
              (AddressList{"10.1.2.5", "2001:db8::5", "192.168.0.5", "2001:db8::6"}));
}
