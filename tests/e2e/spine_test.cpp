// The connection's life from the outside: parsing, fixed answers, limits,
// settings a fresh profile gets, and how the program starts and ends.
#include "tests/e2e/harness.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;

namespace {

// Each test gets its own fresh Profile. Tests set values on it before they construct the Server,
// so those values are in place when the server starts.
class Spine : public ::testing::Test {
protected:
    Profile profile;
};

}  // namespace

// A 404 for an absent page is checked with and without a request to close. The Connection header
// is added last, and only when the client asked to close; in that case the server also ends the
// connection itself.
TEST_F(Spine, AnswerStartsWithStatusLineAndCommonHeadersInOrder)
{
    Server server(profile);
    struct Case {
        std::string extraHeaders;
        std::vector<std::string> headerNames;
        bool closed;
    } cases[] = {
        {"", {"Server", "Date", "Referer", "Content-Length"}, false},
        {"Connection: close\r\n", {"Server", "Date", "Referer", "Content-Length", "Connection"}, true},
    };
    for (const Case& c : cases) {
        // "/missing.html" does not exist in a fresh profile's site, so the answer carries an empty
        // body and Content-Length is 0.
        Response response = Exchange(server.port(), Get("/missing.html", c.extraHeaders));
        EXPECT_EQ(response.statusLine, "HTTP/1.1 404 Not Found");
        ASSERT_EQ(response.HeaderNames(), c.headerNames);
        EXPECT_EQ(response.Header("Server"), "KX-WebServer/1.3.2.0");
        EXPECT_TRUE(response.Header("Date").ends_with(" GMT"));
        EXPECT_EQ(response.Header("Referer"), "127.0.0.1:" + std::to_string(server.port()) + "/missing.html");
        EXPECT_EQ(response.Header("Content-Length"), "0");
        // Header returns "" for a header that is not present. In the keep-alive case this checks
        // that Connection is absent.
        EXPECT_EQ(response.Header("Connection"), c.closed ? "close" : "");
        EXPECT_EQ(response.closedByServer, c.closed);
    }
}

// Each bad request gets its own status, and the connection is always closed afterwards. The 414
// also comes for a request line that has not ended yet, so the length limit applies to buffered
// bytes before any line end arrives.
TEST_F(Spine, MalformedAndOversizedRequestsGetTheirStatus)
{
    Server server(profile);
    struct Case {
        const char* what;
        std::string request;
        std::string statusLine;
    } cases[] = {
        {"one-word request line", "GET\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"request line over 64 KiB", "GET /" + std::string(70000, 'a') + " HTTP/1.1\r\n\r\n",
         "HTTP/1.1 414 URL too big"},
        {"request line over 64 KiB, no line end yet", "GET /" + std::string(70000, 'a'), "HTTP/1.1 414 URL too big"},
        {"header block over 64 KiB",
         "GET / HTTP/1.1\r\n" + std::string(1000, 'X') + ": " + std::string(5000, 'y') + "\r\n" +
             [] {
                 std::string h;
                 for (int i = 0; i < 20; ++i)
                     h += "X-Filler: " + std::string(4000, 'z') + "\r\n";
                 return h;
             }() +
             "\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"simple request needs no header block", "GET /nothing\r\n", "HTTP/1.1 404 Not Found"},
    };
    // The final Exchange below the loop shows that none of these cases left the server stuck or
    // closed.
    for (const Case& c : cases) {
        Response response = Exchange(server.port(), c.request);
        EXPECT_EQ(response.statusLine, c.statusLine) << c.what;
        EXPECT_TRUE(response.closedByServer) << c.what;
    }
    // Nothing above left the server unable to answer.
    EXPECT_EQ(Exchange(server.port(), Get("/after")).status, 404);
}

// Both requests go out in a single write. ReadAnswer takes only the first answer and ReadAll the
// rest until close. A single "HTTP/1.1 " in the rest shows the second answer follows the first
// exactly once.
TEST_F(Spine, ASecondRequestSentWithTheFirstIsAnsweredAfterIt)
{
    Server server(profile);
    Connection client(server.port());
    client.Send(Get("/first", "Connection: keep-alive\r\n") + Get("/second", "Connection: close\r\n"));
    Response first = ParseResponse(client.ReadAnswer());
    Response second = ParseResponse(client.ReadAll());
    EXPECT_EQ(first.Header("Referer"), "127.0.0.1:" + std::to_string(server.port()) + "/first");
    EXPECT_EQ(second.Header("Referer"), "127.0.0.1:" + std::to_string(server.port()) + "/second");
    EXPECT_EQ(Count(second.raw, "HTTP/1.1 "), 1u);
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(Spine, RequestLineAndHeaderBlockSplitOverPackets)
{
    Server server(profile);
    ExchangeOptions split;
    // The parts split "GET /test/page.html HTTP/1.1" inside the path and inside the version, so
    // the server has to join bytes across reads. The Referer shows the joined path.
    split.extraParts = {"st/page.html HT", "TP/1.1\r\nHost: x\r\n", "User-Agent: y\r\n", "\r\n"};
    Response response = Exchange(server.port(), "GET /te", split);
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.Header("Referer").ends_with("/test/page.html"));

    // Until the empty line arrives the header block is not complete.
    ExchangeOptions unfinished;
    unfinished.timeout = 300ms;
    // With the 300 ms limit and no empty line sent, the server sends nothing at all.
    EXPECT_EQ(Exchange(server.port(), "GET / HTTP/1.1\r\nHost: x\r\n", unfinished).raw, "");
}

TEST_F(Spine, BodyOverTheLimitGets413BeforeAnyBodyIsRead)
{
    Server server(profile);
    // 4194305 is one byte over 4 MiB (4 × 1048576 = 4194304), the limit the page names. The 413
    // comes with no body sent, and the server closes the connection.
    Response response = Exchange(server.port(), "POST /scripts/x HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n");
    EXPECT_EQ(response.statusLine, "HTTP/1.1 413 Request too big");
    EXPECT_EQ(response.body,
              "<html><title>Request Too Big</title><h2><body><title>Request Too Big</title></h2><p>\n"
              "<body><h1><center>Request 4194305 is Too Big to Process</center></h1>"
              "<p><center>The largest upload taken is 4.0 MiB.</center></p></body>");
    EXPECT_TRUE(response.closedByServer);

    // A negative length counts as too big; one beyond 32 bits too.
    EXPECT_EQ(Exchange(server.port(), "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n").status, 413);
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would read as 1, under the limit, so a 413 shows
    // the full value is checked.
    EXPECT_EQ(Exchange(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 4294967297\r\n\r\n").status, 413);
}

TEST_F(Spine, EverythingProtectedAsksForCredentials)
{
    profile.SetDword("EverythingIsPasswordProtected", 1);
    Server server(profile);
    // A bare request and one carrying a Basic Authorization header get the same 401.
    // WWW-Authenticate sits between Date and Referer.
    for (const std::string& request : {Get("/"), Get("/index.html", "Authorization: Basic dXNlcjpwYXNz\r\n")}) {
        Response response = Exchange(server.port(), request);
        EXPECT_EQ(response.statusLine, "HTTP/1.1 401 Authorization Required");
        EXPECT_EQ(response.HeaderNames(),
                  (std::vector<std::string>{"Server", "Date", "WWW-Authenticate", "Referer", "Content-Length"}));
        EXPECT_EQ(response.Header("WWW-Authenticate"), "Basic realm=\"Password Protected Area\"");
        EXPECT_EQ(response.body,
                  "<html><title>Unauthorized</title><body><center><h1>Unauthorized</h1><br><h2>To view this "
                  "resource  you need to enter a name and password</h2></center></body></html>");
    }
}

TEST_F(Spine, HeaderPhaseHasATimeLimit)
{
    // With HeaderTimeout at 1, the partial request must be timed out within the 4 s bound checked
    // below.
    profile.SetDword("HeaderTimeout", 1);
    Server server(profile);
    ExchangeOptions wait;
    wait.timeout = 15s;
    // The kernel holds a connection that has sent nothing for a few seconds
    // before the server sees it; both clients wait at the same time.
    auto silent = std::async(std::launch::async, [&] { return Exchange(server.port(), "", wait); });
    auto started = std::chrono::steady_clock::now();
    Response partial = Exchange(server.port(), "GET /slow HTTP/1.1\r\nHost: x\r\n", wait);
    // Only the partial client's wait is timed. The silent one can take longer, up to its 15 s
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    EXPECT_EQ(partial.statusLine, "HTTP/1.1 408 Timed Out");
    EXPECT_TRUE(partial.closedByServer);
    // get blocks until the silent exchange ends. The server closes that connection without sending
    // a 408 or any other bytes.
    Response nothing = silent.get();
    EXPECT_EQ(nothing.raw, "");
    EXPECT_TRUE(nothing.closedByServer);
}

TEST_F(Spine, HalfClosedAndVanishingPeersAreHandled)
{
    Server server(profile);
    // A client that shuts its sending side after the request still gets the answer.
    {
        Connection halfClosed(server.port());
        halfClosed.Send(Get("/half"));
        halfClosed.ShutDownSending();
        EXPECT_TRUE(halfClosed.ReadAll().starts_with("HTTP/1.1 404"));
    }
    // Peers that reset mid-request, or connect and leave at once.
    for (int i = 0; i < 20; ++i) {
        Connection vanishing(server.port());
        // Odd rounds send half a request line and close with a reset; even rounds connect and
        // close at once, ten of each.
        if (i % 2) {
            vanishing.Send("GET /par");
            vanishing.ResetOnClose();
        }
    }
    // After twenty abrupt peers the server is still running and answers normally.
    EXPECT_EQ(Exchange(server.port(), Get("/still-here")).status, 404);
    EXPECT_TRUE(server.running());
}

TEST_F(Spine, FreshProfileGetsEveryServerSettingWithItsDefault)
{
    // A stored name with the default prefix is replaced by the current default. Compare
    // ServerNameWithoutTheDefaultPrefixIsKept, where a custom name survives.
    profile.SetString("ServerName", "KX-WebServer/0.9.1");
    Server server(profile);
    // Stop ends the server before the registry is read. Each setting must appear with its default
    // in the exported text, while Firewall and PHP-Location must not be written at all.
    server.Stop();
    std::string registry = profile.ReadRegistry();
    for (const char* line : {
             "\"ServerName\"=\"KX-WebServer/1.3.2.0\"",
             "\"StatsApp\"=\"Notepad.exe\"",
             "\"HostnameLookups\"=dword:00000000",
             "\"EnableFileLogging\"=dword:00000000",
             "\"BehindFirewall\"=dword:00000000",
             "\"UsePHP\"=dword:00000000",
             "\"HostBlockFile\"=\"Blocked Addresses.txt\"",
             "\"HeaderTimeout\"=dword:0000003c",
             "\"SendTimeout\"=dword:0000003c",
             "\"BodyTimeout\"=dword:0000003c",
             "\"MinBodyRate\"=dword:000001f4",
             "\"MaxPrograms\"=dword:00000010",
             "\"MaxHitRecords\"=dword:00002710",
             "\"MaxHitRecordBytes\"=dword:00800000",
             "\"MaxConnectionsPerAddress\"=dword:00000040",
             "\"KeepAlive\"=dword:00000001",
             "\"KeepAliveRequests\"=dword:00000064",
             "\"KeepAliveTimeout\"=dword:00000005",
             "\"TrustedProxies\"=\"\"",
             "\"TrustedProxyHeader\"=\"X-Forwarded-For\"",
         })
        EXPECT_NE(registry.find(line), std::string::npos) << line;
    for (const char* absent : {"\"Firewall\"", "\"PHP-Location\""})
        EXPECT_EQ(registry.find(absent), std::string::npos) << absent;
}

TEST_F(Spine, ServerNameWithoutTheDefaultPrefixIsKept)
{
    profile.SetString("ServerName", "My Own Server");
    Server server(profile);
    EXPECT_EQ(Exchange(server.port(), Get("/")).Header("Server"), "My Own Server");
}

TEST_F(Spine, SiteAddressFollowsTheRouterSetting)
{
    profile.SetDword("BehindFirewall", 1);
    profile.SetString("Firewall", "example.org:8000");
    Server server(profile);
    EXPECT_EQ(Exchange(server.port(), Get("/a/b.html")).Header("Referer"), "example.org:8000/a/b.html");
    EXPECT_NE(server.Stderr().find("KX-WebServer/1.3.2.0 (http://example.org:8000/)"), std::string::npos);
}

TEST_F(Spine, PortInUseEndsWithAMessageAndAFailureStatus)
{
    PortBlocker blocker;
    profile.SetDword("Port", blocker.port());
    // NoWait is needed because this server never listens. It must end with status 1 and name the
    // taken port, without printing EXITING.
    Server server(profile, Server::Wait::NoWait);
    EXPECT_EQ(server.WaitForExit(10s), 1);
    std::string messages = server.Stderr();
    // No other address is tried: the port is named at once.
    EXPECT_NE(messages.find("Port " + std::to_string(blocker.port()) + " is already in use!"), std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("EXITING"), std::string::npos) << messages;
}

TEST_F(Spine, TerminationSignalEndsCleanly)
{
    Server server(profile);
    EXPECT_EQ(Exchange(server.port(), Get("/")).status, 404);
    // Stop signals the server to end and returns its exit status, which must be 0 after it has
    // served a request.
    EXPECT_EQ(server.Stop(), 0);
}

TEST_F(Spine, OutOfDescriptorsPausesAcceptingAndResumes)
{
#ifdef KX_SANITIZED
    // The sanitizer runtime opens descriptors of its own while it checks
    // calls; at the limit it reports every virtual call as invalid.
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    // prlimit caps the server at 24 descriptors, so the forty connections below exceed the cap,
    // and some are left waiting unaccepted.
    Server server(profile, Server::Wait::UntilListening, {"prlimit", "--nofile=24:24"});
    // Connections that have begun a request hold a descriptor each.
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<Connection>(server.port()));
        held.back()->Send("GET /");
    }
    // The 300 ms let the server take connections until it runs out of descriptors, before CPU use
    // is measured.
    std::this_thread::sleep_for(300ms);
    auto cpuBefore = server.CpuTime();
    std::this_thread::sleep_for(1s);
    // A loop spinning on the pending connection would use the whole second.
    EXPECT_LT(server.CpuTime() - cpuBefore, 500ms);
    EXPECT_TRUE(server.running());
    // Closing the held connections frees descriptors, so the server must start accepting again and
    // answer.
    held.clear();
    EXPECT_EQ(Exchange(server.port(), Get("/again")).status, 404);
}

TEST_F(Spine, DecodedLineBreaksInThePathCannotAddHeaders)
{
    Server server(profile);
    // %0d%0a decodes to CR LF. The answer must not gain a Set-Cookie header, and Referer shows CR
    // LF encoded again in uppercase hex and %20 decoded to a space.
    Response response = Exchange(server.port(), Get("/x%0d%0aSet-Cookie:%20injected=1"));
    EXPECT_FALSE(response.HasHeader("Set-Cookie"));
    EXPECT_TRUE(response.Header("Referer").ends_with("/x%0D%0ASet-Cookie: injected=1"));
}
