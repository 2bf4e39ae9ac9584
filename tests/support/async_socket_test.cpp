#include "support/async_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The descriptors an epoll instance of this process watches, from /proc
// (one "tfd:" line each).
std::vector<int> WatchedDescriptors(int epollFd)
{
    std::vector<int> fds;
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(epollFd));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("tfd:", 0) == 0)
            fds.push_back(std::stoi(line.substr(4)));
    return fds;
}

class CountingSocket : public AsyncSocket {
public:
    using AsyncSocket::AsyncSocket;
    int receives = 0;
    int closes = 0;

protected:
    void OnReceive() override { ++receives; }
    void OnClose() override { ++closes; }
};

}  // namespace

// A started program holds a copy of every descriptor until it execs; a
// socket closed meanwhile must leave epoll all the same, or its next event
// reaches a deleted object.
TEST(AsyncSocket, CloseLeavesEpollEvenWhileAnotherCopyOfTheDescriptorLives)
{
    EventLoop loop;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd peer(pair[1]);
    UniqueFd programsCopy(::dup(pair[0]));
    const size_t before = WatchedDescriptors(loop.fd()).size();

    CountingSocket socket(loop);
    socket.Adopt(UniqueFd(pair[0]), {});
    ASSERT_TRUE(socket.AsyncSelect(AsyncSocket::kRead));
    EXPECT_EQ(WatchedDescriptors(loop.fd()).size(), before + 1);
    socket.Close();
    EXPECT_EQ(WatchedDescriptors(loop.fd()).size(), before);

    ASSERT_EQ(::write(peer.get(), "x", 1), 1);
    loop.RunOnce(50);
    EXPECT_EQ(socket.receives, 0);
}

TEST(AsyncSocket, DestroyingAWatchedSocketLeavesEpoll)
{
    EventLoop loop;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd peer(pair[1]);
    UniqueFd programsCopy(::dup(pair[0]));
    const size_t before = WatchedDescriptors(loop.fd()).size();
    {
        CountingSocket socket(loop);
        socket.Adopt(UniqueFd(pair[0]), {});
        ASSERT_TRUE(socket.AsyncSelect(AsyncSocket::kRead));
    }
    EXPECT_EQ(WatchedDescriptors(loop.fd()).size(), before);
    ASSERT_EQ(::write(peer.get(), "x", 1), 1);
    loop.RunOnce(50);  // would hand the event to the destroyed socket
}

// A peer that has sent all it has to say and shut its side may still be
// waiting for the answer: only the closed notice takes that for the end.
TEST(AsyncSocket, PeersEndOfStreamIsAClosedNoticeButNotAReset)
{
    EventLoop loop;
    for (unsigned notices : {unsigned(AsyncSocket::kClose), unsigned(AsyncSocket::kReset)}) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        UniqueFd peer(pair[1]);
        CountingSocket socket(loop);
        socket.Adopt(UniqueFd(pair[0]), {});
        ASSERT_TRUE(socket.AsyncSelect(notices));
        ::shutdown(peer.get(), SHUT_WR);
        loop.RunOnce(50);
        EXPECT_EQ(socket.closes, notices == AsyncSocket::kClose ? 1 : 0) << notices;
        peer.reset();  // now the connection is gone for good
        loop.RunOnce(50);
        EXPECT_GE(socket.closes, 1) << notices;
        EXPECT_EQ(socket.receives, 0) << notices;
    }
}
