// The client behind trusted proxies, from X-Forwarded-For and Forwarded
// headers as proxies write them and as clients forge them.
#include "server/engine/forwarded_client.h"

#include "support/address_list.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ForwardedClient, TheRightmostHopThatIsNoTrustedProxy)
{
    // Short aliases keep each case on one line.
    constexpr auto XFF = ForwardedHeader::XForwardedFor;
    constexpr auto FWD = ForwardedHeader::Forwarded;
    // peer is the address of the direct connection. trusted is a prefix list separated by blanks.
    // values holds the header lines in the order received, and client is the expected result in
    // its printed form.
    struct Case {
        int line;
        const char* peer;
        const char* trusted;
        ForwardedHeader header;
        std::vector<std::string_view> values;
        const char* client;
    } const cases[] = {
        // Headers from anyone but a trusted proxy are ignored.
        {__LINE__, "203.0.113.7", "", XFF, {"198.51.100.9"}, "203.0.113.7"},
        {__LINE__, "203.0.113.7", "10.0.0.1", XFF, {"198.51.100.9"}, "203.0.113.7"},
        {__LINE__, "203.0.113.7", "10.0.0.1", FWD, {"for=198.51.100.9"}, "203.0.113.7"},
        // One proxy.
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.0/8", XFF, {"198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "::1", "::1", XFF, {"2001:db8::17"}, "2001:db8::17"},
        {__LINE__, "::ffff:10.0.0.1", "10.0.0.1", XFF, {"198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"::ffff:198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"198.51.100.9:4711"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"[2001:db8::17]:4711"}, "2001:db8::17"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"For=198.51.100.9;proto=https;by=10.0.0.1"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"proto=http; for=\"[2001:db8:cafe::17]:4711\""}, "2001:db8:cafe::17"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=\"198.51.100.9:80\""}, "198.51.100.9"},
        // A client's own claims sit left of what the proxy added.
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"1.2.3.4, 198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"1.2.3.4", "198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=1.2.3.4, for=198.51.100.9"}, "198.51.100.9"},
        // A quote left open swallows nothing.
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=\"1.2.3.4, for=198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=\"[::1, for=198.51.100.9"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"\"1.2.3.4, 198.51.100.9"}, "198.51.100.9"},
        // Proxies behind proxies.
        {__LINE__, "10.0.0.1", "10.0.0.0/8", XFF, {"198.51.100.9, 10.0.0.2, 10.0.0.3"}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.0/8 2001:db8:1::/48", XFF, {"198.51.100.9, 2001:db8:1::5"}, "198.51.100.9"},
        // 10.0.0.2 is no proxy of ours.
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"198.51.100.9, 10.0.0.2"}, "10.0.0.2"},
        {__LINE__, "10.0.0.1", "10.0.0.0/8", XFF, {"10.0.0.2, 10.0.0.3"}, "10.0.0.2"},  // all trusted: the first
        // A hop that names no address: the last trusted proxy reached.
        {__LINE__, "10.0.0.1", "10.0.0.0/8", XFF, {"198.51.100.9, unknown, 10.0.0.2"}, "10.0.0.2"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=unknown"}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=_hidden"}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"proto=http"}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {"for=[2001:db8::17]:x"}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"198.51.100.9 garbage"}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"[fe80::1%eth0]"}, "10.0.0.1"},
        // Empty elements and lines are no hops.
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {""}, "10.0.0.1"},
        {__LINE__, "10.0.0.1", "10.0.0.1", XFF, {"198.51.100.9, ,", " "}, "198.51.100.9"},
        {__LINE__, "10.0.0.1", "10.0.0.1", FWD, {",for=198.51.100.9,"}, "198.51.100.9"},
    };
    for (const Case& c : cases) {
        // An empty list parses to no prefixes, so nothing is trusted and the peer itself is the
        // client.
        PrefixList trusted = ParsePrefixList(c.trusted);
        // Any trusted list that fails to parse stops the whole test, since the later cases would
        // be meaningless.
        ASSERT_TRUE(trusted.problems.empty()) << c.line;
        // Parse's result is dereferenced unchecked, so every peer in the table must be a valid
        // address.
        IpAddress client = ForwardedClient(*IpAddress::Parse(c.peer), trusted.prefixes, c.header, c.values);
        EXPECT_EQ(client.ToString(), c.client) << "line " << c.line;
    }
}
