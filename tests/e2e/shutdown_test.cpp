// Shutting down on SIGTERM or SIGINT: no new connections, answers in flight
// finish, and after five seconds whatever is left is closed.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;

namespace {

constexpr size_t kFileBytes = 32 * 1024 * 1024;

// A client that reads when told to, with a small receive buffer so that the
// answer waits in the server.
class SlowClient {
public:
    explicit SlowClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SlowClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void Send(std::string_view bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }
    // One read, waiting up to two seconds for something to arrive; bytes read.
    size_t ReadOnce()
    {
        char chunk[65536];
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0)
            return 0;
        ssize_t got = ::read(fd_, chunk, sizeof chunk);
        return got > 0 ? size_t(got) : 0;
    }
    // Reads for `duration`, or until the server closes; bytes read.
    size_t ReadFor(std::chrono::milliseconds duration, bool& closed)
    {
        size_t total = 0;
        char chunk[65536];
        closed = false;
        for (auto end = std::chrono::steady_clock::now() + duration; std::chrono::steady_clock::now() < end;) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got <= 0) {
                closed = true;
                break;
            }
            total += size_t(got);
        }
        return total;
    }

private:
    int fd_;
    bool connected_ = false;
};

bool Connects(uint16_t port)
{
    SlowClient probe(port);
    return probe.connected();
}

}  // namespace

TEST(Shutdown, SignalLetsADownloadInFlightFinishAndRefusesNewClients)
{
    for (int signal : {SIGTERM, SIGINT}) {
        Profile profile;
        profile.WriteFile("www/big.bin", std::string(kFileBytes, 'b'));
        Server server(profile);
        SlowClient client(server.port());
        ASSERT_TRUE(client.connected());
        client.Send(Get("/big.bin"));
        bool closed = false;
        // A little of the answer only: the rest waits in the server, which
        // cannot finish while the socket buffers hold a small part of it.
        size_t received = client.ReadOnce();
        ASSERT_GT(received, 0u);
        ASSERT_LT(received, kFileBytes);
        ::kill(server.pid(), signal);
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(server.running()) << "ended with the answer in flight";
        EXPECT_FALSE(Connects(server.port())) << "still accepting";
        received += client.ReadFor(10s, closed);
        EXPECT_TRUE(closed);
        EXPECT_GT(received, kFileBytes) << "the answer was cut";  // head and whole body
        EXPECT_EQ(server.WaitForExit(2s), 0) << signal;
    }
}

TEST(Shutdown, ClientThatStopsReadingIsClosedAfterFiveSeconds)
{
    Profile profile;
    profile.WriteFile("www/big.bin", std::string(kFileBytes, 'b'));
    Server server(profile);
    SlowClient client(server.port());
    client.Send(Get("/big.bin"));
    // One read shows the answer is under way; reading on could take the
    // whole file in time on a fast machine, and nothing would be left to wait for.
    ASSERT_GT(client.ReadOnce(), 0u);
    auto signalled = std::chrono::steady_clock::now();
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.WaitForExit(30s), 0);
    auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_GE(took, 4500ms);
    // Generous: only "not forever" is meant; a loaded machine adds seconds.
    EXPECT_LT(took, 25s);
}

// Answers the shutdown ended are logged like any other: one that finished
// while the server drained, and one cut off after five seconds (with the
// bytes that went out).
TEST(Shutdown, RequestsEndedByTheShutdownAreLogged)
{
    Profile profile;
    profile.SetDword("EnableFileLogging", 1);
    profile.WriteFile("www/big.bin", std::string(kFileBytes, 'b'));
    Server server(profile);
    SlowClient finishing(server.port());
    SlowClient stalled(server.port());
    finishing.Send(Get("/big.bin?finished"));
    stalled.Send(Get("/big.bin?cut"));
    ASSERT_GT(finishing.ReadOnce(), 0u);
    ASSERT_GT(stalled.ReadOnce(), 0u);
    ::kill(server.pid(), SIGTERM);
    bool closed = false;
    finishing.ReadFor(10s, closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.WaitForExit(15s), 0);

    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(profile.home() + "/log/WebServer"))
        log += ReadWholeFile(entry.path());
    auto bytesLogged = [&log](const std::string& request) -> long long {
        size_t at = log.find(request);
        return at == std::string::npos ? -1 : std::stoll(log.substr(at + request.size()));
    };
    EXPECT_GT(bytesLogged("\"GET /big.bin?finished HTTP/1.1\" 200 "), static_cast<long long>(kFileBytes)) << log;
    long long cut = bytesLogged("\"GET /big.bin?cut HTTP/1.1\" 200 ");
    EXPECT_GT(cut, 0) << log;
    EXPECT_LT(cut, static_cast<long long>(kFileBytes)) << log;
}
