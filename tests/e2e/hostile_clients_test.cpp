// Clients that misbehave on purpose: connections reset while programs
// start, readers and senders that stall after the head, and many programs
// asked for at once. The server must stay up, answer everybody else, and
// keep its processes, threads and descriptors bounded. Each test runs twice:
// on new connections, and on connections that have had a request answered
// already (the misbehaviour follows it in the same write).
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string Post(std::string_view path, std::string_view body)
{
    return "POST " + std::string(path) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

enum class Arrival { NewConnection, AfterAnAnswer };

class HostileClients : public ::testing::TestWithParam<Arrival> {
protected:
    HostileClients()
    {
        fs::create_directories(fs::path(profile.www()) / "Scripts");
        profile.WriteFile("www/warm.txt", "warm");
    }

    bool keptAlive() const { return GetParam() == Arrival::AfterAnAnswer; }
    // What a hostile client sends: on a kept-alive connection, behind a
    // request that is answered first.
    std::string Warmed(std::string_view bytes) const
    {
        return (keptAlive() ? Get("/warm.txt") : std::string()) + std::string(bytes);
    }
    // Reads past that first answer (a 401 where everything is protected),
    // which keeps the connection.
    void ReadWarmAnswer(Connection& client) const
    {
        if (!keptAlive())
            return;
        Response warm = ParseResponse(client.ReadAnswer(10s));
        EXPECT_TRUE(warm.body == "warm" || warm.status == 401) << warm.raw;
        EXPECT_FALSE(warm.HasHeader("Connection")) << warm.raw;
    }
    // The hostile request on its connection, and what the server answers
    // until it closes.
    Response AskUntilClosed(std::string_view request, std::chrono::milliseconds timeout)
    {
        Connection client(server().port());
        client.Send(Warmed(request));
        ReadWarmAnswer(client);
        Response response = ParseResponse(client.ReadAll(timeout));
        response.closedByServer = client.closedByServer();
        return response;
    }
    Server& server() { return *server_; }
    void Start(std::vector<std::string> wrapper = {})
    {
        server_ = std::make_unique<Server>(profile, Server::Wait::UntilListening, std::move(wrapper));
    }
    // A program in the scripts folder, listed as runnable.
    void AddScript(const std::string& name, std::string_view text)
    {
        profile.WriteFile("www/Scripts/" + name, text);
        fs::permissions(fs::path(profile.www()) / "Scripts" / name, fs::perms(0755));
        executables_ += "true " + name + "\r\n";
        profile.WriteFile("data/WebServer/Executables.txt", executables_);
    }

    Profile profile;

private:
    std::string executables_;
    std::unique_ptr<Server> server_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Arrivals, HostileClients, ::testing::Values(Arrival::NewConnection, Arrival::AfterAnAnswer),
                         [](const ::testing::TestParamInfo<Arrival>& arrival) {
                             return arrival.param == Arrival::NewConnection ? "NewConnection" : "AfterAnAnswer";
                         });

// A program started while other clients reset their connections once held
// a copy of their sockets, and the sockets' next events reached freed
// connections.
TEST_P(HostileClients, ProgramsStartedWhileOtherClientsResetAreAllAnswered)
{
    AddScript("echo.cgi",
              "#!/bin/sh\nhead -c \"$CONTENT_LENGTH\" >/dev/null\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\nran'\n");
    profile.WriteFile("www/index.html", "home");
    Start();
    const auto until = std::chrono::steady_clock::now() + 3s;
    std::atomic<int> answered = 0;
    std::atomic<int> failed = 0;
    std::atomic<int> resets = 0;
    // Slow builds (sanitizers, a loaded machine) answer late, but answer.
    ExchangeOptions patient;
    patient.timeout = 20s;
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back([&] {
            // Kept alive, one connection carries the posts until the server
            // says it is done with it.
            std::unique_ptr<Connection> kept;
            while (std::chrono::steady_clock::now() < until) {
                const std::string post = Post("/scripts/echo.cgi", "0123456789");
                Response response;
                if (keptAlive()) {
                    if (!kept)
                        kept = std::make_unique<Connection>(server().port());
                    kept->Send(post);
                    response = ParseResponse(kept->ReadAnswer(patient.timeout));
                    if (response.Header("Connection") == "close")
                        kept.reset();
                } else {
                    response = Exchange(server().port(), post, patient);
                }
                (response.status == 200 && response.body == "ran" ? answered : failed)++;
            }
        });
        clients.emplace_back([&] {
            while (std::chrono::steady_clock::now() < until) {
                Connection half(server().port());
                half.Send(Warmed("GET /index.html HTTP/1.1\r\nHo"));
                half.ResetOnClose();
                ++resets;
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_TRUE(server().running()) << server().Stderr();
    EXPECT_GE(answered, 3);
    EXPECT_EQ(failed, 0);
    EXPECT_GE(resets, 100);
    EXPECT_EQ(Exchange(server().port(), Get("/index.html")).body, "home");
    EXPECT_EQ(server().Stderr().find("Sanitizer"), std::string::npos) << server().Stderr();
}

// A client that stops reading its answer once held its connection for ever.
TEST_P(HostileClients, ReaderThatStopsTakingTheAnswerIsDroppedAfterTheSendTimeout)
{
    profile.SetDword("SendTimeout", 1);
    const std::string big = RandomBytes(32 << 20, 3);
    profile.WriteFile("www/big.bin", big);
    profile.WriteFile("www/small.html", "small");
    Start();
    Connection stalled(server().port());
    stalled.Send(Warmed(Get("/big.bin")));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Exchange(server().port(), Get("/small.html")).body, "small");
    std::this_thread::sleep_for(3s);  // reads nothing: the socket buffers fill up
    std::string received = stalled.ReadAll(10s);
    EXPECT_TRUE(stalled.closedByServer());
    EXPECT_GT(received.size(), 0u);
    EXPECT_LT(received.size(), big.size());
    EXPECT_TRUE(server().running());
}

// A client that stops sending its body once held a program and the
// connection for ever; a chunked body had no time limit at all. Now no
// program starts before its body is whole.
TEST_P(HostileClients, BodyThatStopsComingIsAnswered408WithoutStartingItsProgram)
{
    profile.SetDword("BodyTimeout", 1);
    AddScript("take.cgi",
              "#!/bin/sh\nhead -c \"$CONTENT_LENGTH\" >/dev/null\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\ntook'\n");
    AddScript("slow.cgi", "#!/bin/sh\nsleep 2.5\nprintf 'Content-Type: text/plain\\r\\n\\r\\nslow'\n");
    Start();
    const std::string whole = Post("/scripts/take.cgi", std::string(1000, 'b'));
    for (const std::string& unfinished :
         {whole.substr(0, whole.size() - 500),
          std::string(
              "POST /scripts/take.cgi HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")}) {
        Connection stalled(server().port());
        stalled.Send(Warmed(unfinished));
        ReadWarmAnswer(stalled);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(ChildrenOf(server().pid()), 0);
        Response response = ParseResponse(stalled.ReadAll(6s));
        EXPECT_EQ(response.status, 408) << unfinished;
        EXPECT_TRUE(stalled.closedByServer());
    }
    EXPECT_EQ(ChildrenOf(server().pid()), 0);

    // A program that takes its time once it has its body is not limited.
    ExchangeOptions patient;
    patient.timeout = 10s;
    EXPECT_EQ(Exchange(server().port(), Post("/scripts/slow.cgi", "x"), patient).body, "slow");
}

// A body arriving a byte at a time, each well within BodyTimeout, once kept
// its connection (and a program) for as long as the client liked.
TEST_P(HostileClients, BodySlowerThanTheMinimumRateIsAnswered408)
{
    AddScript("take.cgi",
              "#!/bin/sh\nhead -c \"$CONTENT_LENGTH\" >/dev/null\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\ntook'\n");
    Start();
    struct Trickle {
        std::string head;
        std::string body;
    } trickles[] = {
        {"POST /scripts/take.cgi HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", std::string(100000, 'b')},
        {"POST /scripts/take.cgi HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "186a0\r\n" + std::string(100000, 'c')},
    };
    std::vector<std::unique_ptr<Connection>> clients;
    for (const Trickle& trickle : trickles) {
        clients.push_back(std::make_unique<Connection>(server().port()));
        clients.back()->Send(Warmed(trickle.head));
        ReadWarmAnswer(*clients.back());
    }
    std::atomic<bool> stop = false;
    std::thread sender([&] {
        for (size_t at = 0; !stop && at < 200; ++at) {
            for (size_t i = 0; i < clients.size(); ++i)
                clients[i]->Send(trickles[i].body.substr(at, 1));
            std::this_thread::sleep_for(200ms);
        }
    });
    for (auto& client : clients) {
        // 5 bytes a second against 500: refused once the first 10 s are over.
        EXPECT_EQ(ParseResponse(client->ReadAll(30s)).status, 408);
        EXPECT_TRUE(client->closedByServer());
    }
    stop = true;
    sender.join();
    EXPECT_EQ(ChildrenOf(server().pid()), 0);
}

// A body that stops coming once kept its memory for ever, for static files
// too, and a chunked one was read before anything else was decided. A
// target that takes no body is answered at once; the body is never read.
TEST_P(HostileClients, BodyForATargetThatTakesNoneIsAnsweredWithoutBeingRead)
{
    profile.WriteFile("www/index.html", "home");
    Start();
    const std::string chunked = "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n";
    struct Case {
        int line;
        std::string request;
        int status;
    } cases[] = {
        {__LINE__, "POST /index.html HTTP/1.1\r\n" + chunked, 501},
        {__LINE__, "GET /index.html HTTP/1.1\r\n" + chunked, 501},
        {__LINE__, "POST /missing.html HTTP/1.1\r\n" + chunked, 404},
        {__LINE__, "POST /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\nabc", 501},
    };
    for (const Case& c : cases) {
        // Left unanswered, the client would wait for ever.
        Response response = AskUntilClosed(c.request, 10s);
        EXPECT_EQ(response.status, c.status) << c.line;
        EXPECT_TRUE(response.closedByServer) << c.line;
    }
}

// The password check once waited for a chunked body to end, however long
// it took: a client without the password got to send it all first.
TEST_P(HostileClients, PasswordCheckComesBeforeAnyBodyIsRead)
{
    profile.SetDword("EverythingIsPasswordProtected", 1);
    AddScript("take.cgi",
              "#!/bin/sh\nhead -c \"$CONTENT_LENGTH\" >/dev/null\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\ntook'\n");
    Start();
    const std::string head = "POST /scripts/take.cgi HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n";
    for (const std::string& credentials : {std::string(), std::string("Authorization: Basic dXNlcjpwYXNz\r\n")}) {
        Response response = AskUntilClosed(head + credentials + "\r\n5\r\nhello\r\n", 10s);
        EXPECT_EQ(response.status, 401) << credentials;
        EXPECT_TRUE(response.closedByServer) << credentials;
    }
    EXPECT_EQ(ChildrenOf(server().pid()), 0);
}

// Each program costs a process and descriptors: programs beyond the cap
// wait their turn, with no thread each, while static files are answered.
TEST_P(HostileClients, ProgramsBeyondTheCapWaitTheirTurnAndAllAreAnswered)
{
    profile.SetDword("MaxPrograms", 2);
    // Runs until the test opens the gate.
    AddScript("take.cgi",
              "#!/bin/sh\nhead -c \"$CONTENT_LENGTH\" >/dev/null\n"
              "while [ ! -e ../gate ]; do sleep 0.05; done\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\ntook'\n");
    profile.WriteFile("www/small.html", "small");
    Start();
    const std::string request = Post("/scripts/take.cgi", "0123456789");
    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<Connection>(server().port()));
        clients.back()->Send(Warmed(request));
    }
    for (int i = 0; i < 250 && ChildrenOf(server().pid()) < 2; ++i)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(300ms);  // room for a third, were the cap not kept
    EXPECT_EQ(ChildrenOf(server().pid()), 2);
    EXPECT_EQ(ThreadsOf(server().pid()), 1);
    EXPECT_EQ(Exchange(server().port(), Get("/small.html")).body, "small");
    profile.WriteFile("www/gate", "");
    for (auto& client : clients) {
        ReadWarmAnswer(*client);
        EXPECT_EQ(ParseResponse(client->ReadAnswer(10s)).body, "took");
    }
}

// One address once took every connection the server could hold, and everyone
// else waited behind it.
TEST_P(HostileClients, OneAddressHoldsNoMoreConnectionsThanItsLimit)
{
    profile.SetDword("MaxConnectionsPerAddress", 4);
    profile.WriteFile("www/big.bin", RandomBytes(32 << 20, 5));
    profile.WriteFile("www/small.html", "small");
    Start();
    // Three readers that never read, and one head never finished.
    std::vector<std::unique_ptr<Connection>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<Connection>(server().port()));
        readers.back()->Send(Warmed(Get("/big.bin")));
    }
    Connection unfinished(server().port());
    unfinished.Send(Warmed("GET /small.html HTTP/1.1\r\n"));
    std::this_thread::sleep_for(300ms);

    // At the limit, the unfinished head makes room for a new connection...
    EXPECT_EQ(Exchange(server().port(), Get("/small.html")).body, "small");
    ReadWarmAnswer(unfinished);
    EXPECT_EQ(unfinished.ReadAll(10s), "");
    EXPECT_TRUE(unfinished.closedByServer());
    // ...but readers do not: the next is closed unanswered.
    Connection fourth(server().port());
    fourth.Send(Warmed(Get("/big.bin")));
    std::this_thread::sleep_for(300ms);
    Connection beyond(server().port());
    beyond.Send(Get("/small.html"));
    EXPECT_EQ(beyond.ReadAll(10s), "");
    EXPECT_TRUE(beyond.closedByServer());

    ExchangeOptions fromElsewhere;
    fromElsewhere.sourceAddress = "127.0.0.2";
    EXPECT_EQ(Exchange(server().port(), Get("/small.html"), fromElsewhere).body, "small");

    // A connection given up makes room for the next.
    readers.pop_back();
    Response again;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         again.status != 200 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms))
        again = Exchange(server().port(), Get("/small.html"));
    EXPECT_EQ(again.body, "small");
}

// Out of descriptors, clients that never finished their heads once kept
// everyone else waiting until their header time ran out.
TEST_P(HostileClients, OutOfDescriptorsTheLongestUnfinishedHeadsGoFirst)
{
#ifdef KX_SANITIZED
    // The sanitizer runtime opens descriptors of its own while it checks
    // calls; at the limit it reports every virtual call as invalid.
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    profile.SetDword("MaxConnectionsPerAddress", 1000);
    profile.WriteFile("www/small.html", "small");
    Start({"prlimit", "--nofile=64:64"});
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 100; ++i) {
        held.push_back(std::make_unique<Connection>(server().port()));
        held.back()->Send(Warmed("GET /small.html HTTP/1.1\r\n"));
    }
    for (int i = 0; i < 5; ++i) {
        Response response = Exchange(server().port(), Get("/small.html"));
        EXPECT_EQ(response.body, "small") << i;
    }
    ReadWarmAnswer(*held.front());
    EXPECT_EQ(held.front()->ReadAll(10s), "");
    EXPECT_TRUE(held.front()->closedByServer());
    ReadWarmAnswer(*held.back());
    held.back()->ReadAll(300ms);
    EXPECT_FALSE(held.back()->closedByServer());
    EXPECT_TRUE(server().running());
}

// Sixteen posts trickling their bodies once held every program slot, and a
// real upload waited for as long as the trickle lasted.
TEST_P(HostileClients, TrickledBodiesHoldNoProgramSlot)
{
    profile.SetDword("MaxPrograms", 2);
    AddScript("take.cgi",
              "#!/bin/sh\nhead -c \"$CONTENT_LENGTH\" >/dev/null\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\ntook'\n");
    Start();
    const std::string whole = Post("/scripts/take.cgi", std::string(40000, 'u'));
    std::vector<std::unique_ptr<Connection>> trickles;
    for (int i = 0; i < 4; ++i) {
        trickles.push_back(std::make_unique<Connection>(server().port()));
        trickles.back()->Send(Warmed(whole.substr(0, whole.size() - 10)));
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ChildrenOf(server().pid()), 0);
    ExchangeOptions patient;
    patient.timeout = 10s;
    EXPECT_EQ(Exchange(server().port(), whole, patient).body, "took");
    for (auto& trickle : trickles)
        trickle->Send(whole.substr(whole.size() - 10));
    for (auto& trickle : trickles) {
        ReadWarmAnswer(*trickle);
        EXPECT_EQ(ParseResponse(trickle->ReadAnswer(10s)).body, "took");
    }
}
