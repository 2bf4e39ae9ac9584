// Persistent connections from the outside: several requests on one
// connection (curl counting its connects), requests sent together, the
// idle time and the request limit, the client's and HTTP/1.0's say, a
// program's answer in chunks, a block and a password change that reach an
// open connection, the shutdown, the setting that turns it off, and idle
// connections let go first when descriptors run short.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

using namespace e2e;
using namespace std::chrono_literals;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

constexpr const char* kGuestCredentials = "Authorization: Basic Z3Vlc3Q6c2VjcmV0\r\n";  // guest:secret

class KeepAlive : public ::testing::Test {
protected:
    KeepAlive()
    {
        profile.WriteFile("www/a.txt", "a");
        profile.WriteFile("www/Share/one.txt", "one");
        profile.WriteFile("www/Incoming/private.txt", "for guests");
        profile.WriteFile("data/WebServer/Passwords.txt", "[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
        AddScript("out.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nfrom the program'\n");
        AddScript("sized.cgi", "#!/bin/sh\nprintf 'Content-Length: 5\\r\\n\\r\\nsized and more'\n");
        AddScript("gate.cgi",
                  "#!/bin/sh\nwhile [ ! -e ../gate ]; do sleep 0.05; done\n"
                  "printf 'Content-Type: text/plain\\r\\n\\r\\nopened'\n");
    }

    void AddScript(const std::string& name, std::string_view text)
    {
        profile.WriteFile("www/Scripts/" + name, text);
        fs::permissions(fs::path(profile.www()) / "Scripts" / name, fs::perms(0755));
        executables_ += "true " + name + "\r\n";
        profile.WriteFile("data/WebServer/Executables.txt", executables_);
    }

    // One request on an open connection, and its answer.
    static Response Ask(Connection& connection, const std::string& request)
    {
        connection.Send(request);
        return ParseResponse(connection.ReadAnswer(10s, request.starts_with("HEAD ")));
    }

    Profile profile;

private:
    std::string executables_;
};

}  // namespace

// Files, a listing, a program, a missing page and a redirect: none of them
// costs a connection of its own.
TEST_F(KeepAlive, CurlGetsManyAnswersOverOneConnection)
{
    profile.WriteFile("www/index.html", "home");
    Server server(profile);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::string> curl{"curl", "-s", "--http1.1", "-w", "%{num_connects} %{http_code}\\n"};
    for (const char* path : {"/a.txt", "/share/", "/scripts/out.cgi", "/missing", "/", "/a.txt"})
        for (const std::string& argument : {std::string("-o"), std::string("/dev/null"), base + path})
            curl.push_back(argument);
    ProgramRun run = RunProgram(curl, EnvironmentWithout({"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "1 200\n0 200\n0 200\n0 404\n0 302\n0 200\n");
}

TEST_F(KeepAlive, RequestsSentTogetherAreAnsweredInOrder)
{
    Server server(profile);
    Connection client(server.port());
    client.Send(Get("/a.txt") + Get("/share/") + Get("/scripts/out.cgi") + "HEAD /a.txt HTTP/1.1\r\n\r\n" +
                Get("/missing") + Get("/a.txt", "Connection: close\r\n"));
    Response file = ParseResponse(client.ReadAnswer(10s));
    Response listing = ParseResponse(client.ReadAnswer(10s));
    Response program = ParseResponse(client.ReadAnswer(10s));
    Response head = ParseResponse(client.ReadAnswer(10s, true));
    Response missing = ParseResponse(client.ReadAnswer(10s));
    Response last = ParseResponse(client.ReadAll(10s));
    EXPECT_EQ(file.body, "a");
    EXPECT_NE(listing.body.find("one.txt"), std::string::npos) << listing.raw;
    EXPECT_EQ(program.body, "from the program");
    EXPECT_EQ(head.Header("Content-Length"), "1");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(last.body, "a");
    EXPECT_EQ(last.Header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
}

// The body of a program's POST is read to its end and no further: the next
// request follows it on the same connection.
TEST_F(KeepAlive, ARequestAfterAProgramsBodyIsAnsweredToo)
{
    AddScript("echo.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\nhead -c \"$CONTENT_LENGTH\"\n");
    Server server(profile);
    Connection client(server.port());
    client.Send(
        "POST /scripts/echo.cgi HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" +
        std::string("POST /scripts/echo.cgi HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n") +
        Get("/a.txt"));
    EXPECT_EQ(ParseResponse(client.ReadAnswer(10s)).body, "hello");
    EXPECT_EQ(ParseResponse(client.ReadAnswer(10s)).body, "abc");
    EXPECT_EQ(ParseResponse(client.ReadAnswer(10s)).body, "a");
}

TEST_F(KeepAlive, AnIdleConnectionIsClosedAfterTheKeepAliveTimeout)
{
    profile.SetDword("KeepAliveTimeout", 1);
    Server server(profile);
    Connection client(server.port());
    Response first = Ask(client, Get("/a.txt"));
    EXPECT_FALSE(first.HasHeader("Connection"));
    EXPECT_EQ(Ask(client, Get("/a.txt")).body, "a");  // still open right after an answer
    EXPECT_EQ(client.ReadAll(10s), "");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(KeepAlive, TheLastAnswerOfTheRequestLimitSaysCloseAndCloses)
{
    profile.SetDword("KeepAliveRequests", 3);
    Server server(profile);
    Connection client(server.port());
    for (int i = 1; i <= 2; ++i) {
        Response response = Ask(client, Get("/a.txt"));
        EXPECT_EQ(response.body, "a") << i;
        EXPECT_FALSE(response.HasHeader("Connection")) << i;
        EXPECT_FALSE(client.closedByServer()) << i;
    }
    client.Send(Get("/a.txt"));
    Response third = ParseResponse(client.ReadAll(10s));
    EXPECT_EQ(third.body, "a");
    EXPECT_EQ(third.Header("Connection"), "close");
    EXPECT_TRUE(client.closedByServer());
}

// What the client says, and its version, decide; HTTP/1.0 has no chunks, so
// a program's answer without a length ends with the close there.
TEST_F(KeepAlive, TheClientsVersionAndConnectionHeaderDecide)
{
    Server server(profile);
    struct Case {
        int line;
        std::string request;
        std::string connection;  // the answer's Connection header
        bool kept;
        std::string transferEncoding = {};
        std::string body = "a";
    } cases[] = {
        {__LINE__, "GET /a.txt HTTP/1.1\r\n\r\n", "", true},
        {__LINE__, "GET /a.txt HTTP/1.1\r\nConnection: close\r\n\r\n", "close", false},
        {__LINE__, "GET /a.txt HTTP/1.0\r\n\r\n", "close", false},
        {__LINE__, "GET /a.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive", true},
        {__LINE__, "GET /scripts/out.cgi HTTP/1.1\r\n\r\n", "", true, "chunked", "from the program"},
        {__LINE__, "GET /scripts/out.cgi HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "close", false, "",
         "from the program"},
        // A length the program gives is kept to, whatever follows it.
        {__LINE__, "GET /scripts/sized.cgi HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive", true, "",
         "sized"},
    };
    for (const Case& c : cases) {
        Connection client(server.port());
        Response response = Ask(client, c.request);
        EXPECT_EQ(response.status, 200) << c.line;
        EXPECT_EQ(response.Header("Connection"), c.connection) << c.line;
        EXPECT_EQ(response.Header("Transfer-Encoding"), c.transferEncoding) << c.line;
        EXPECT_EQ(response.body, c.body) << c.line;
        if (c.kept) {
            EXPECT_EQ(Ask(client, Get("/a.txt")).body, "a") << c.line;
        } else {
            EXPECT_EQ(client.ReadAll(10s), "") << c.line;
            EXPECT_TRUE(client.closedByServer()) << c.line;
        }
    }
}

TEST_F(KeepAlive, AProgramsAnswerWithoutALengthComesInChunks)
{
    AddScript("big.cgi",
              "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\nhead -c 300000 /dev/zero | tr '\\0' z\n");
    Server server(profile);
    Connection client(server.port());
    Response response = Ask(client, Get("/scripts/big.cgi"));
    EXPECT_EQ(response.Header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(response.HasHeader("Content-Length"));
    EXPECT_NE(response.raw.find("\r\n\r\n493e0\r\n"), std::string::npos);  // 300000 in one chunk
    EXPECT_TRUE(response.raw.ends_with("\r\n0\r\n\r\n"));
    EXPECT_TRUE(response.body == std::string(300000, 'z')) << response.body.size();
    EXPECT_EQ(Ask(client, Get("/a.txt")).body, "a");
}

// The blocked list and the password file are asked at every request, so a
// change reaches the next request of a connection already open.
TEST_F(KeepAlive, ABlockAndAPasswordChangeReachAnOpenConnection)
{
    profile.SetDword("EnableFileLogging", 1);
    Server server(profile);
    Connection blocked(server.port(), "127.0.0.2");
    EXPECT_EQ(Ask(blocked, Get("/a.txt")).status, 200);
    Connection guest(server.port());
    EXPECT_EQ(Ask(guest, Get("/Incoming/private.txt", kGuestCredentials)).body, "for guests");

    profile.WriteFile("data/WebServer/Blocked Addresses.txt",
                      "127.0.0.2\tpest\t" + std::to_string(std::time(nullptr)) + "\t3600\r\n");
    profile.WriteFile("data/WebServer/Passwords.txt", "[guest]\r\npw=changed\r\ntimes=1,1,999999999999999999\r\n");
    // The list is looked at again at most once a second as requests finish:
    // once a new connection from the address is refused, it follows the file.
    ExchangeOptions fromBlocked;
    fromBlocked.sourceAddress = "127.0.0.2";
    ASSERT_TRUE(WaitFor([&] { return Exchange(server.port(), Get("/a.txt"), fromBlocked).status == 403; }));

    Response refused = Ask(blocked, Get("/a.txt"));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.Header("Connection"), "close");
    EXPECT_EQ(blocked.ReadAll(10s), "");
    EXPECT_TRUE(blocked.closedByServer());
    EXPECT_EQ(Ask(guest, Get("/Incoming/private.txt", kGuestCredentials)).status, 401);
}

// At shutdown an idle connection is closed at once, while an answer in
// flight is still given (and says that the connection ends).
TEST_F(KeepAlive, ShutdownClosesIdleConnectionsAtOnceAndFinishesAnswers)
{
    profile.SetDword("KeepAliveTimeout", 600);
    Server server(profile);
    Connection idle(server.port());
    EXPECT_EQ(Ask(idle, Get("/a.txt")).body, "a");
    Connection busy(server.port());
    busy.Send(Get("/scripts/gate.cgi"));
    ASSERT_TRUE(WaitFor([&] { return ChildrenOf(server.pid()) == 1; }));

    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(idle.ReadAll(10s), "");
    EXPECT_TRUE(idle.closedByServer());
    profile.WriteFile("www/gate", "");
    Response answer = ParseResponse(busy.ReadAll(10s));
    EXPECT_EQ(answer.body, "opened");
    EXPECT_EQ(answer.Header("Connection"), "close");
    EXPECT_TRUE(busy.closedByServer());
    EXPECT_EQ(server.WaitForExit(10s), 0);
}

TEST_F(KeepAlive, TheSettingTurnsItOff)
{
    profile.SetDword("KeepAlive", 0);
    Server server(profile);
    for (const std::string& request : {Get("/a.txt"), Get("/scripts/out.cgi")}) {
        Connection client(server.port());
        client.Send(request + Get("/a.txt"));
        Response response = ParseResponse(client.ReadAll(10s));
        EXPECT_EQ(response.status, 200) << request;
        EXPECT_EQ(response.Header("Connection"), "close") << request;
        EXPECT_FALSE(response.HasHeader("Transfer-Encoding")) << request;
        EXPECT_EQ(Count(response.raw, "HTTP/1.1 "), 1u) << request;
        EXPECT_TRUE(client.closedByServer()) << request;
    }
}

// Out of descriptors, connections kept idle between requests go before
// clients that are still sending their heads.
TEST_F(KeepAlive, OutOfDescriptorsIdleConnectionsGoFirst)
{
#ifdef KX_SANITIZED
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    profile.SetDword("MaxConnectionsPerAddress", 1000);
    Server server(profile, Server::Wait::UntilListening, {"prlimit", "--nofile=64:64"});
    std::vector<std::unique_ptr<Connection>> heads;
    for (int i = 0; i < 6; ++i) {
        heads.push_back(std::make_unique<Connection>(server.port()));
        heads.back()->Send("GET /a.txt HTTP/1.1\r\n");
    }
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<Connection>(server.port()));
        ASSERT_EQ(Ask(*idle.back(), Get("/a.txt")).body, "a") << i;
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Exchange(server.port(), Get("/a.txt")).body, "a") << i;
    EXPECT_EQ(idle.front()->ReadAll(10s), "");
    EXPECT_TRUE(idle.front()->closedByServer());
    for (auto& head : heads) {
        head->ReadAll(100ms);
        EXPECT_FALSE(head->closedByServer());
    }
    EXPECT_TRUE(server.running());
}
