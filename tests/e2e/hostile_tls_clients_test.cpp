// Clients that misbehave over TLS, on connections kept alive: handshakes
// that never finish, a reader that stops taking its answer, and resets while
// programs answer. The server must serve everybody else and stay up.
#include "tests/e2e/harness.h"
#include "tests/e2e/tls_connection.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace e2e;
using testing_support::WaitFor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class HostileTlsClients : public ::testing::Test {
protected:
    HostileTlsClients()
    {
        profile.SetDword("HttpsPort", httpsPort);
        profile.WriteFile("www/small.txt", "small");
    }

    void Start()
    {
        server_ = std::make_unique<Server>(profile);
        ASSERT_TRUE(WaitFor([&] { return server_->Stderr().find("Listening at https://") != std::string::npos; }))
            << server_->Stderr();
    }
    Server& server() { return *server_; }
    std::string certificate() const { return profile.home() + "/data/WebServer/Https Certificate.pem"; }
    // A new TLS connection that has had a request answered and is kept.
    std::unique_ptr<TlsConnection> Warmed()
    {
        auto client = std::make_unique<TlsConnection>(httpsPort, certificate());
        EXPECT_TRUE(client->established());
        client->Send(Get("/small.txt"));
        Response warm = ParseResponse(client->ReadAnswer(20s));
        EXPECT_EQ(warm.body, "small") << warm.raw;
        EXPECT_FALSE(warm.HasHeader("Connection")) << warm.raw;
        return client;
    }
    // Two requests on one new TLS connection are both answered.
    bool ServesOthers()
    {
        std::unique_ptr<TlsConnection> client = Warmed();
        client->Send(Get("/small.txt"));
        return ParseResponse(client->ReadAnswer(20s)).body == "small";
    }
    void AddScript(const std::string& name, std::string_view text)
    {
        profile.WriteFile("www/Scripts/" + name, text);
        fs::permissions(fs::path(profile.www()) / "Scripts" / name, fs::perms(0755));
        profile.WriteFile("data/WebServer/Executables.txt", "true " + name + "\r\n");
    }

    Profile profile;
    uint16_t httpsPort = FreeLoopbackPort();

private:
    std::unique_ptr<Server> server_;
};

}  // namespace

// Handshakes that never finish, from one address, are unfinished heads: they
// neither keep others from that address from being served, far beyond its
// connection limit, nor outlast the head's time limit. Nor does a head left
// unfinished on a kept connection, however long connections may idle.
TEST_F(HostileTlsClients, StalledHandshakesAndHeadsDoNotKeepOthersWaiting)
{
    profile.SetDword("HeaderTimeout", 3);
    profile.SetDword("KeepAliveTimeout", 600);
    profile.SetDword("MaxConnectionsPerAddress", 8);
    Start();
    std::vector<std::unique_ptr<TlsConnection>> slowHeads;
    for (int i = 0; i < 2; ++i) {
        slowHeads.push_back(Warmed());
        slowHeads.back()->Send("GET /small.txt HTTP/1.1\r\nHo");
    }
    const std::string helloStart("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    std::vector<std::unique_ptr<Connection>> stalled;
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(std::make_unique<Connection>(httpsPort));
        // Half say nothing at all, half stop inside their ClientHello.
        if (i % 2)
            stalled.back()->Send(helloStart);
    }
    EXPECT_TRUE(ServesOthers());
    EXPECT_EQ(Exchange(server().port(), Get("/small.txt")).body, "small");
    for (auto& connection : stalled) {
        EXPECT_EQ(connection->ReadAll(20s), "");
        EXPECT_TRUE(connection->closedByServer());
    }
    for (auto& slowHead : slowHeads) {
        EXPECT_EQ(slowHead->ReadAll(20s), "");
        EXPECT_TRUE(slowHead->closedByServer());
    }
    EXPECT_TRUE(ServesOthers());
    EXPECT_TRUE(server().running());
}

// A reader that stops taking its answer mid-way over TLS, after an answer
// on the same connection, is dropped at the send time limit: a file's
// answer, and a program's, whose program goes with it.
TEST_F(HostileTlsClients, ReaderThatStopsTakingTheAnswerIsDroppedAfterTheSendTimeout)
{
    profile.SetDword("SendTimeout", 1);
    const size_t size = 32 << 20;
    profile.WriteFile("www/big.bin", RandomBytes(size, 3));
    const std::string output = "head -c " + std::to_string(size) + " /dev/zero\n";
    AddScript("big.cgi", "#!/bin/sh\nprintf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\n" + output);
    Start();
    for (const char* target : {"/big.bin", "/scripts/big.cgi"}) {
        std::unique_ptr<TlsConnection> stalled = Warmed();
        stalled->Send(Get(target));
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(ServesOthers()) << target;
        std::this_thread::sleep_for(3s);  // reads nothing: the socket buffers fill up
        std::string received = stalled->ReadAll(20s);
        EXPECT_TRUE(stalled->closedByServer()) << target;
        EXPECT_GT(received.size(), 0u) << target;
        EXPECT_LT(received.size(), size) << target;
        EXPECT_TRUE(ServesOthers()) << target;
        EXPECT_TRUE(WaitFor([&] { return ChildrenOf(server().pid()) == 0; })) << target;
    }
}

// Clients that reset their kept TLS connections while a program is
// answering, some before reading and some mid-answer, leave the server
// serving, with no program left behind.
TEST_F(HostileTlsClients, ResetsWhileProgramsAnswerLeaveTheServerServing)
{
    // Half a megabyte, written in pieces while the client may be gone.
    AddScript("long.cgi",
              "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
              "for i in 1 2 3 4 5 6 7 8; do head -c 65536 /dev/zero | tr '\\0' x; sleep 0.05; done\n");
    Start();
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back([&, i] {
            for (int round = 0; round < 6; ++round) {
                std::unique_ptr<TlsConnection> client = Warmed();
                client->Send(Get("/scripts/long.cgi"));
                // One client resets as soon as it has asked, the others once
                // some of the answer has come.
                if (i > 0)
                    client->ReadAnswer(std::chrono::milliseconds(100 * (1 + round % 3)));
                client->ResetOnClose();
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_TRUE(server().running()) << server().Stderr();
    EXPECT_TRUE(ServesOthers());
    std::unique_ptr<TlsConnection> whole = Warmed();
    whole->Send(Get("/scripts/long.cgi"));
    EXPECT_EQ(ParseResponse(whole->ReadAnswer(30s)).body, std::string(8 * 65536, 'x'));
    EXPECT_TRUE(WaitFor([&] { return ChildrenOf(server().pid()) == 0; })) << ChildrenOf(server().pid());
    EXPECT_EQ(server().Stderr().find("Sanitizer"), std::string::npos) << server().Stderr();
}
