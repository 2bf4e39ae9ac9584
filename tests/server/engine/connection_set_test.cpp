// Connections counted per client: an IPv4 address alone, an IPv6 client by
// its /64, which it can move about in at will.
#include "server/engine/connection_set.h"

#include "server/engine/connection.h"
#include "support/event_loop.h"
#include "support/unique_fd.h"
#include "tests/server/engine/fake_context.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

Endpoint From(const char* address)
{
    return {*IpAddress::Parse(address), 4711};
}

class ConnectionSetTest : public ::testing::Test {
protected:
    ConnectionSetTest() { connections.SetMaxPerAddress(1); }

    // A connection from `peer` that has begun its head; the test keeps the
    // client's end.
    void Connect(const Endpoint& peer)
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
        clients.emplace_back(ends[1]);
        const char partial[] = "GET / HTTP/1.1\r\n";
        ASSERT_EQ(::write(ends[1], partial, sizeof partial - 1), ssize_t(sizeof partial - 1));
        auto* connection = new Connection(loop, context, connections);
        connection->Start(UniqueFd(ends[0]), peer);
    }

    FakeContext context;
    EventLoop loop;
    ConnectionSet connections{loop};
    std::vector<UniqueFd> clients;
};

}  // namespace

// At the limit of one, a newcomer of the same client takes the place of its
// connection still reading a head; one of another client does not.
TEST_F(ConnectionSetTest, AnIpv6ClientIsCountedByItsSixtyFour)
{
    struct Case {
        int line;
        const char* holder;
        const char* newcomer;
        bool sameClient;
    } cases[] = {
        {__LINE__, "192.0.2.7", "192.0.2.7", true},
        {__LINE__, "192.0.2.7", "192.0.2.8", false},
        {__LINE__, "2001:db8:1:2::7", "2001:db8:1:2::7", true},
        {__LINE__, "2001:db8:1:2::7", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {__LINE__, "2001:db8:1:2::7", "2001:db8:1:3::7", false},
        {__LINE__, "::ffff:192.0.2.7", "192.0.2.7", true},
    };
    for (const Case& c : cases) {
        Connect(From(c.holder));
        ASSERT_EQ(connections.size(), 1u) << c.line;
        EXPECT_TRUE(connections.MakeRoomFor(From(c.newcomer))) << c.line;
        EXPECT_EQ(connections.size(), c.sameClient ? 0u : 1u) << c.line;
        connections.CloseAll();
        loop.RunOnce(0);
        clients.clear();
    }
}
