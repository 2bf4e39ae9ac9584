// The listening set: listeners on several addresses, each one that can be
// opened, IPv6 and dual-stack ones included, taken again on the same port, and the drain that refuses new clients at
// once and waits for the connections in flight, up to its limit.
#include "server/core/listening_set.h"

#include "server/engine/connection_set.h"
#include "support/event_loop.h"
#include "support/unique_fd.h"
#include "tests/server/engine/fake_context.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

using testing_support::FreeLoopbackPort;

namespace {

// A blocking client connection; empty when the connection was refused.
UniqueFd Connect(const std::string& address, uint16_t port)
{
    const SocketAddress peer = ToSocketAddress(*IpAddress::Parse(address), port);
    UniqueFd fd(::socket(peer.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(fd.get(), peer.get(), peer.length) != 0)
        return UniqueFd();
    return fd;
}

std::vector<IpAddress> Addresses(const std::vector<std::string>& texts)
{
    std::vector<IpAddress> addresses;
    for (const std::string& text : texts)
        addresses.push_back(*IpAddress::Parse(text));
    return addresses;
}

class ListeningSetTest : public ::testing::Test {
protected:
    // A client that has begun its head, so the server accepts it, and its
    // connection, once the loop has taken it in.
    UniqueFd OpenConnection(const std::string& address)
    {
        const size_t before = connections.size();
        UniqueFd client = Connect(address, port);
        if (!client)
            return client;
        const char partial[] = "GET / HTTP/1.1\r\n";
        EXPECT_EQ(::write(client.get(), partial, sizeof partial - 1), ssize_t(sizeof partial - 1));
        for (int turn = 0; turn < 200 && connections.size() == before; ++turn)
            loop.RunOnce(50);
        EXPECT_EQ(connections.size(), before + 1) << address;
        return client;
    }

    // Turns the loop until `done`, for a generous while at most.
    template <typename Condition>
    void RunUntil(Condition done)
    {
        for (int turn = 0; turn < 400 && !done(); ++turn)
            loop.RunOnce(50);
    }

    FakeContext context;
    EventLoop loop;
    ConnectionSet connections{loop};
    ListeningSet listening{loop, context, connections};
    uint16_t port = FreeLoopbackPort();
};

}  // namespace

TEST_F(ListeningSetTest, ListensOnEveryAddressItCanOpen)
{
    const std::vector<std::string> both = {"127.0.0.1", "127.0.0.2"};
    ASSERT_TRUE(listening.Open(Addresses(both), port).empty());
    EXPECT_TRUE(listening.listening());
    std::vector<UniqueFd> clients;
    for (const std::string& address : both) {
        clients.push_back(OpenConnection(address));
        EXPECT_TRUE(clients.back()) << address;
    }

    // An address the machine does not have is named; the others listen.
    std::vector<ListenFailure> failures = listening.Open(Addresses({"127.0.0.1", "192.0.2.77", "127.0.0.2"}), port);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].address, "192.0.2.77");
    EXPECT_EQ(failures[0].error, EADDRNOTAVAIL);
    EXPECT_TRUE(listening.listening());
    EXPECT_EQ(listening.addresses(), Addresses(both));
    for (const std::string& address : both) {
        clients.push_back(OpenConnection(address));
        EXPECT_TRUE(clients.back()) << address;
    }

    // None that can be opened: nothing listens.
    failures = listening.Open(Addresses({"192.0.2.77", "192.0.2.78"}), port);
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_FALSE(listening.listening());
    EXPECT_TRUE(listening.addresses().empty());
    for (const std::string& address : both)
        EXPECT_FALSE(Connect(address, port)) << address;
}

// "::" alone takes IPv4 clients too, on the one socket; beside an IPv4
// address at the same port it takes IPv6 only, so that both can be opened.
TEST_F(ListeningSetTest, WildcardIpv6IsDualStackUnlessIpv4IsListenedOnBeside)
{
    if (!testing_support::HasIpv6Loopback())
        GTEST_SKIP() << "no ::1 on this machine";
    std::vector<UniqueFd> clients;
    for (const std::vector<std::string>& binding : {std::vector<std::string>{"::"}, {"127.0.0.1", "::"}}) {
        ASSERT_TRUE(listening.Open(Addresses(binding), port).empty()) << binding.size();
        for (const char* address : {"::1", "127.0.0.1"}) {
            clients.push_back(OpenConnection(address));
            EXPECT_TRUE(clients.back()) << address;
        }
    }
    EXPECT_FALSE(Connect("127.0.0.2", port)) << "IPv4 goes to 127.0.0.1 alone";
}

// What listened before is closed first, so a restart takes the same port.
TEST_F(ListeningSetTest, OpeningAgainTakesTheSamePort)
{
    ASSERT_TRUE(listening.Open(Addresses({"127.0.0.1"}), port).empty());
    ASSERT_TRUE(listening.Open(Addresses({"127.0.0.1"}), port).empty());
    EXPECT_TRUE(OpenConnection("127.0.0.1"));
    listening.Close();
    EXPECT_FALSE(listening.listening());
    EXPECT_FALSE(Connect("127.0.0.1", port));
}

TEST_F(ListeningSetTest, DrainRefusesNewClientsAndEndsWhenTheLastConnectionHas)
{
    ASSERT_TRUE(listening.Open(Addresses({"127.0.0.1"}), port).empty());
    UniqueFd first = OpenConnection("127.0.0.1");
    UniqueFd second = OpenConnection("127.0.0.1");
    bool drained = false;
    listening.Drain([&drained] { drained = true; });
    EXPECT_FALSE(listening.listening());
    EXPECT_FALSE(Connect("127.0.0.1", port));

    first.reset();
    RunUntil([&] { return connections.size() == 1; });
    loop.RunOnce(ListeningSet::kDrainPollMs * 2);
    EXPECT_FALSE(drained) << "a connection is still in flight";
    second.reset();
    RunUntil([&] { return drained; });
    EXPECT_TRUE(drained);
    EXPECT_EQ(connections.size(), 0u);
}

TEST_F(ListeningSetTest, DrainEndsAtItsLimitWhileAConnectionLingers)
{
    ASSERT_TRUE(listening.Open(Addresses({"127.0.0.1"}), port).empty());
    UniqueFd lingering = OpenConnection("127.0.0.1");
    bool drained = false;
    listening.Drain([&drained] { drained = true; }, ListeningSet::kDrainPollMs * 3);
    RunUntil([&] { return drained; });
    EXPECT_TRUE(drained);
    EXPECT_EQ(connections.size(), 1u);
}

// With no connection there is nothing to wait for.
TEST_F(ListeningSetTest, DrainWithNoConnectionEndsAtOnce)
{
    ASSERT_TRUE(listening.Open(Addresses({"127.0.0.1"}), port).empty());
    bool drained = false;
    listening.Drain([&drained] { drained = true; });
    EXPECT_TRUE(drained);
}
