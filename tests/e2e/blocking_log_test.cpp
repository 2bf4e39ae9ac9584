// Address blocking and the access log from the outside: a blocked-address
// file edited while the server runs, expiry, and the daily log file byte
// for byte.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::WaitFor;

namespace {

// The path is relative to the profile's home; the tests write it through the profile and read it
// back through BlockFileText.
constexpr const char* kBlockFile = "data/WebServer/Blocked Addresses.txt";
// A refused client gets exactly this body, and it is compared whole, so any change to the server's
// refusal page has to be repeated here.
constexpr const char* kForbiddenPage =
    "<html><title>Forbidden</title><body><h1><center><b>Forbidden</b></center></h1></body></html>";

std::string BlockLine(const std::string& address, time_t start, int duration)
{
    return address + "\t" + address + "\t" + std::to_string(start) + "\t" + std::to_string(duration) + "\r\n";
}

// Binds the client side to a chosen loopback address, so one test can act as both a blocked and an
// unblocked client against the same server.
Response From(const char* source, uint16_t port, const std::string& request)
{
    ExchangeOptions options;
    options.sourceAddress = source;
    return Exchange(port, request, options);
}

// Each test gets a fresh profile and writes its settings and files into it before it builds its
// Server.
class BlockingAndLog : public ::testing::Test {
protected:
    std::string BlockFileText() const { return ReadText(profile.home() + "/" + kBlockFile); }

    // Everything the server has logged so far (logging must be on).
    std::string LogText() const { return e2e::LogText(profile); }

    // The server looks at the blocked list's file at most once a second,
    // after requests: asks until `source` gets `status`.
    static bool Answers(const char* source, uint16_t port, int status)
    {
        // Each try is a new request, and that request is what gives the server the chance to look
        // at the list again.
        return WaitFor([&] { return From(source, port, Get("/page.html")).status == status; });
    }

    Profile profile;
};

}  // namespace

TEST_F(BlockingAndLog, AddressAddedByHandIsRefusedUntilTheFileGoes)
{
    profile.SetDword("EnableFileLogging", 1);
    Server server(profile);
    EXPECT_EQ(From("127.0.0.2", server.port(), Get("/page.html")).status, 404);

    // The entry starts now and lasts an hour, so it stays in force for the whole test.
    profile.WriteFile(kBlockFile, BlockLine("127.0.0.2", std::time(nullptr), 3600));
    // This is an assertion rather than an expectation, because every check below assumes the block
    // has been picked up.
    ASSERT_TRUE(Answers("127.0.0.2", server.port(), 403));

    Response refused = From("127.0.0.2", server.port(), Get("/page.html"));
    EXPECT_EQ(refused.statusLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(refused.HeaderNames(),
              (std::vector<std::string>{"Server", "Date", "Referer", "Content-Length", "Connection"}));
    // The Referer on a refusal is the address and port the client reached, followed by the path,
    // with no scheme.
    EXPECT_EQ(refused.Header("Referer"), "127.0.0.1:" + std::to_string(server.port()) + "/page.html");
    EXPECT_EQ(refused.body, kForbiddenPage);
    // A refusal ends the connection, so the blocked client cannot send a second request on it.
    EXPECT_TRUE(refused.closedByServer);
    // Whatever it asks for; other addresses are served.
    EXPECT_EQ(From("127.0.0.2", server.port(), "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc").status, 403);
    EXPECT_EQ(Exchange(server.port(), Get("/page.html")).status, 404);

    // Deleting the file lifts the block; Answers keeps asking until a refresh after some request
    // notices the change.
    std::filesystem::remove(profile.home() + "/" + kBlockFile);
    EXPECT_TRUE(Answers("127.0.0.2", server.port(), 404));
}

TEST_F(BlockingAndLog, ExpiredEntriesAreNotHonouredAndLeaveTheFile)
{
    profile.SetDword("EnableFileLogging", 1);
    time_t now = std::time(nullptr);
    // This line has an address but no start or duration; the server must keep it byte for byte and
    // only report it.
    const std::string noTimes = "127.0.0.5 five\r\n";
    // The first entry uses spaces and an LF ending. It started 100 s ago and lasted 50 s, so it
    // ended 50 s before the server starts and must be dropped on the first read.
    profile.WriteFile(kBlockFile, "127.0.0.2 two " + std::to_string(now - 100) + " 50\n" +  // expired
                                      BlockLine("127.0.0.4", now, 86400) + noTimes);
    Server server(profile);
    // Read at start: the expired line is gone; the line without numbers
    // blocks nobody, stays as it was and is reported.
    const std::string kept = BlockLine("127.0.0.4", now, 86400) + noTimes;
    // This is an exact match: the rewrite keeps the surviving lines' bytes, order and CRLF
    // endings, and removes only the expired one.
    EXPECT_EQ(BlockFileText(), kept);
    EXPECT_NE(server.Stderr().find("Blocked Addresses.txt:3: \"127.0.0.5 five\" has no start and duration"),
              std::string::npos)
        << server.Stderr();
    EXPECT_EQ(From("127.0.0.2", server.port(), Get("/")).status, 404);
    EXPECT_EQ(From("127.0.0.4", server.port(), Get("/")).status, 403);
    EXPECT_EQ(From("127.0.0.5", server.port(), Get("/")).status, 404);

    // A line that expires within four seconds, added by hand.
    time_t start = std::time(nullptr);
    profile.WriteFile(kBlockFile, BlockFileText() + BlockLine("127.0.0.3", start, 4));
    ASSERT_TRUE(Answers("127.0.0.3", server.port(), 403));

    // This uses the same seconds clock that gave the entry's start, and stops once start + 4 is
    // reached, the moment the entry counts as over.
    while (std::time(nullptr) < start + 4)
        std::this_thread::sleep_for(50ms);
    // Expired since the last refresh: no longer honoured, and gone from the
    // file once the server has looked at it again after a request.
    EXPECT_EQ(From("127.0.0.3", server.port(), Get("/")).status, 404);
    // Each try sends a request from an unlisted address, because the server only looks at the file
    // after requests. The loop ends once the rewrite has dropped the entry again.
    EXPECT_TRUE(WaitFor([&] {
        From("127.0.0.1", server.port(), Get("/"));
        return BlockFileText() == kept;
    })) << BlockFileText();
    EXPECT_EQ(From("127.0.0.4", server.port(), Get("/")).status, 403);
}

TEST_F(BlockingAndLog, PrefixesAndMappedAddressesBlockTheirClients)
{
    time_t now = std::time(nullptr);
    // The entries are a /31 prefix covering .2 and .3, an IPv4-mapped IPv6 address, and an address
    // that does not parse.
    const std::string text = BlockLine("127.0.0.2/31", now, 3600) + BlockLine("::ffff:127.0.0.6", now, 3600) +
                             BlockLine("127.0.0.x", now, 3600);
    profile.WriteFile(kBlockFile, text);
    Server server(profile);
    struct Case {
        const char* client;
        int status;
    } const cases[] = {
        {"127.0.0.2", 403}, {"127.0.0.3", 403}, {"127.0.0.4", 404}, {"127.0.0.6", 403}, {"127.0.0.1", 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(From(c.client, server.port(), Get("/")).status, c.status) << c.client;
    // Unlike an expired entry, an unparseable one stays in the file untouched.
    EXPECT_EQ(BlockFileText(), text);
    // The report names the file and the third line, and quotes the raw line with its tabs.
    EXPECT_NE(server.Stderr().find("Blocked Addresses.txt:3: \"127.0.0.x\t127.0.0.x\t"), std::string::npos)
        << server.Stderr();
}

TEST_F(BlockingAndLog, LogLinesMatchTheFormatByteForByte)
{
    // A zone 5:30 east of UTC: the log writes it as -0550.
    ScopedEnv zone("TZ", "<+0530>-5:30");
    ::tzset();
    profile.SetDword("EnableFileLogging", 1);
    profile.WriteFile(kBlockFile, BlockLine("127.0.0.2", std::time(nullptr), 3600));
    Server server(profile);
    const std::string port = std::to_string(server.port());

    // Each case pairs a request with the fields its log line should carry. A missing query is
    // logged as "-" and %20 as a space. CR, LF, quote, tab and backslash become \xHH. The Referer
    // loses its scheme, and a request without a version logs an empty one.
    struct Case {
        const char* source;
        std::string request;
        std::string user;
        std::string requestLine;  // as logged, between the quotes
        std::string referer;
        std::string agent;
    } const cases[] = {
        {"127.0.0.1", Get("/missing.html"), "-", "GET /missing.html?- HTTP/1.1", "-", ""},
        {"127.0.0.1",
         Get("/search?q=a%20b&x=1",
             "Authorization: Basic YW5uYTpzZWNyZXQ=\r\n"
             "Referer: http://example.org/from/page.html\r\nUser-Agent: Tester/1.0 (e2e)\r\n"),
         "anna", "GET /search?q=a b&x=1 HTTP/1.1", "example.org/from/page.html", "Tester/1.0 (e2e)"},
        {"127.0.0.1", Get("/rel", "Referer: /local/page.html\r\nUser-Agent: say \"hi\"\t\\o/\r\n"), "-",
         "GET /rel?- HTTP/1.1", "/local/page.html", "say \\x22hi\\x22\\x09\\x5Co/"},
        {"127.0.0.1", Get("/a%0d%0ab%22"), "-", "GET /a\\x0D\\x0Ab\\x22?- HTTP/1.1", "-", ""},
        {"127.0.0.1", "GET /simple\r\n", "-", "GET /simple?- ", "-", ""},
        {"127.0.0.2", Get("/blocked.html", "User-Agent: blocked\r\n"), "-", "GET /blocked.html?- HTTP/1.1", "-",
         "blocked"},
    };

    // Each line as expected, up to its elapsed milliseconds, for each second
    // the request may have been made in.
    std::vector<std::vector<std::string>> expected;
    time_t first = std::time(nullptr);
    for (const Case& c : cases) {
        // The logged time may be any second between these two readings, so each second in that
        // range gets its own candidate line.
        time_t before = std::time(nullptr);
        Response response = From(c.source, server.port(), c.request);
        time_t after = std::time(nullptr);
        ASSERT_NE(response.status, 0) << c.request;  // the whole answer, for its size
        std::vector<std::string> candidates;
        for (time_t t = before; t <= after; ++t) {
            char when[64];
            std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S", std::localtime(&t));
            // The address appears twice, and the byte count is the size of the whole raw answer,
            // head included; a space ends the part before the elapsed time.
            candidates.push_back(std::string(c.source) + " " + c.source + " " + c.user + " [" + when + " -0550] \"" +
                                 c.requestLine + "\" " + std::to_string(response.status) + " " +
                                 std::to_string(response.raw.size()) + " \"" + c.referer + "\" \"" + c.agent + "\" ");
        }
        expected.push_back(candidates);
    }

    char day[32];
    std::strftime(day, sizeof day, "%d-%b-%Y", std::localtime(&first));
    std::string path = profile.home() + "/log/WebServer/Kx_HttpAccess_" + day + ".log";
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitFor([&] {
        std::string text = ReadText(path);
        lines.clear();
        // Splits on CRLF and keeps each ending, so a line still being written without its CRLF is
        // not counted yet.
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end + 2 - at));
        return lines.size() >= 3 + std::size(cases);
    })) << ReadText(path);
    ASSERT_EQ(lines.size(), 3 + std::size(cases)) << ReadText(path);
    EXPECT_EQ(lines[0], "#Software: Kx_WebServer 1.1\r\n");
    EXPECT_EQ(lines[1], "#LOGFORMAT #%j\r\n");
    EXPECT_EQ(lines[2], "#LOGFORMAT (%S %s %u [%d/%M/%Y:%h:%n:%j %j] \"%j %r?%q %j\" %c %b \"%f\" \"%B\" %T)\r\n");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& line = lines[3 + i];
        bool matched = false;
        for (const std::string& start : expected[i]) {
            // A line must begin with one of its candidates, and what remains before the CRLF must
            // be a nonempty run of digits, the elapsed milliseconds.
            if (!line.starts_with(start))
                continue;
            std::string_view elapsed(line);
            elapsed.remove_prefix(start.size());
            elapsed.remove_suffix(2);
            matched = !elapsed.empty() && elapsed.find_first_not_of("0123456789") == std::string_view::npos;
        }
        EXPECT_TRUE(matched) << "line:     " << line << "expected: " << expected[i].front() << "<ms>";
    }
}

TEST_F(BlockingAndLog, ElapsedTimeCoversTheWholeConnection)
{
    profile.SetDword("EnableFileLogging", 1);
    Server server(profile);
    ExchangeOptions slow;
    // Two more parts follow the request line, each after a pause, so the request is whole only
    // about 800 ms after its first byte.
    slow.extraParts = {"Host: x\r\n", "\r\n"};
    slow.pause = 400ms;
    ASSERT_EQ(Exchange(server.port(), "GET /slow HTTP/1.1\r\n", slow).status, 404);

    std::string text;
    ASSERT_TRUE(WaitFor([&] {
        text = LogText();
        return text.ends_with("\r\n") && text.find("/slow") != std::string::npos;
    }));
    std::string_view line(text);
    line.remove_suffix(2);
    // The elapsed time is the last space-separated field before the CRLF.
    long elapsed = std::stol(std::string(line.substr(line.rfind(' ') + 1)));
    // The parts went 400 ms apart; the request began when the server read
    // the first, which a busy machine may delay a little.
    EXPECT_GE(elapsed, 600) << text;
}

TEST_F(BlockingAndLog, LoggingOffTouchesNoFile)
{
    profile.WriteFile(kBlockFile, BlockLine("127.0.0.2", std::time(nullptr), 3600));
    Server server(profile);
    EXPECT_EQ(Exchange(server.port(), Get("/one")).status, 404);
    EXPECT_EQ(From("127.0.0.2", server.port(), Get("/two")).status, 403);
    EXPECT_EQ(Exchange(server.port(), Get("/three")).status, 404);  // after the two were released
    EXPECT_EQ(server.Stop(), 0);
    // This is checked after Stop, so nothing can still be pending. is_empty throws if the folder
    // is absent, so the check also needs the folder to exist with nothing in it.
    EXPECT_TRUE(std::filesystem::is_empty(profile.home() + "/log/WebServer"));
}

TEST_F(BlockingAndLog, UnwritableLogFolderLosesLinesButNotTheServer)
{
    profile.SetDword("EnableFileLogging", 1);
    // A plain file sits where the log folder would be, so the server cannot create the folder or
    // any log file in it.
    profile.WriteFile("log/WebServer", "a file where the log folder should be");
    Server server(profile);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exchange(server.port(), Get("/page")).status, 404);
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.Stop(), 0);
}
