// The listening set: listeners on several addresses opened all or none,
// taken again on the same port, and the drain that refuses new clients at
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
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
        return UniqueFd();
    return fd;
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

TEST_F(ListeningSetTest, ListensOnEveryAddressOrOnNone)
{
    const std::vector<std::string> both = {"127.0.0.1", "127.0.0.2"};
    ASSERT_FALSE(listening.Open(both, port));
    EXPECT_TRUE(listening.listening());
    std::vector<UniqueFd> clients;
    for (const std::string& address : both) {
        clients.push_back(OpenConnection(address));
        EXPECT_TRUE(clients.back()) << address;
    }

    // An address the machine does not have: named, and the others closed too.
    std::optional<ListenFailure> failure = listening.Open({"127.0.0.1", "192.0.2.77", "127.0.0.2"}, port);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->address, "192.0.2.77");
    EXPECT_EQ(failure->error, EADDRNOTAVAIL);
    EXPECT_FALSE(listening.listening());
    for (const std::string& address : both)
        EXPECT_FALSE(Connect(address, port)) << address;
}

// What listened before is closed first, so a restart takes the same port.
TEST_F(ListeningSetTest, OpeningAgainTakesTheSamePort)
{
    ASSERT_FALSE(listening.Open({"127.0.0.1"}, port));
    ASSERT_FALSE(listening.Open({"127.0.0.1"}, port));
    EXPECT_TRUE(OpenConnection("127.0.0.1"));
    listening.Close();
    EXPECT_FALSE(listening.listening());
    EXPECT_FALSE(Connect("127.0.0.1", port));
}

TEST_F(ListeningSetTest, DrainRefusesNewClientsAndEndsWhenTheLastConnectionHas)
{
    ASSERT_FALSE(listening.Open({"127.0.0.1"}, port));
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
    ASSERT_FALSE(listening.Open({"127.0.0.1"}, port));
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
    ASSERT_FALSE(listening.Open({"127.0.0.1"}, port));
    bool drained = false;
    listening.Drain([&drained] { drained = true; });
    EXPECT_TRUE(drained);
}
