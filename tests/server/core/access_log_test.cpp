// The access log: every piece of a line in its format, the zone's sign
// rule, the referer trimming, the escaping that keeps a line one line, and
// the daily files with their header lines.
#include "server/core/access_log.h"

#include "server/engine/request.h"
#include "tests/server/engine/fake_context.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

// Every Request built in these tests is constructed on this one shared context.
FakeContext g_context;

constexpr time_t kMarch5 = 1709647629;       // 2024-03-05 14:07:09 UTC
constexpr time_t kNewYearsEve = 1735689599;  // 2024-12-31 23:59:59 UTC

// A fixed zone for one test: "UTC0", or "<+0530>-5:30" (5:30 east).
class ZoneScope {
public:
    // Sets TZ for the object's life and calls tzset so that the C library's local-time conversions
    // use the new zone at once.
    explicit ZoneScope(const char* zone) : tz_("TZ", zone) { ::tzset(); }
    ~ZoneScope() { ::tzset(); }

private:
    ScopedEnv tz_;
};

// A request with every field the line formats filled in, but no user, query, referer or agent. Its
// start tick of 1000 is what the tick arguments below are measured from.
Request PlainRequest(time_t when = kMarch5)
{
    Request request(g_context);
    request.remoteHost = "10.1.2.3";
    request.remoteAddress = "10.1.2.3";
    request.requestTime = when;
    request.methodText = "GET";
    request.path = "/index.html";
    request.version = "HTTP/1.1";
    request.status = 404;
    request.bytesSent = 130;
    request.startTick = 1000;
    return request;
}

}  // namespace

// The text is the signed quotient of seconds west by 36, truncated toward zero and written as four
// digits. 18000 / 36 = 500 gives +0500 and -19800 / 36 = -550 gives -0550. Both 35 and -35 give 0,
// which is written with a plus.
TEST(AccessLog, ZoneIsSecondsWestDividedBy36WithItsSign)
{
    struct Case {
        long secondsWest;
        const char* text;
    } const cases[] = {
        {0, "+0000"},     {18000, "+0500"},  {-3600, "-0100"}, {-19800, "-0550"},
        {12600, "+0350"}, {-45900, "-1275"}, {35, "+0000"},    {-35, "+0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogZone(c.secondsWest), c.text) << c.secondsWest;
}

// An empty referer is logged as "-". One with a scheme keeps only what follows its "//", and the
// relative forms here pass unchanged.
TEST(AccessLog, RefererLosesSchemeAndSlashes)
{
    struct Case {
        const char* referer;
        const char* logged;
    } const cases[] = {
        {"", "-"},
        {"http://site.example/from/page.html", "site.example/from/page.html"},
        {"https://site.example:8443/a?b=c", "site.example:8443/a?b=c"},
        {"http://site.example", "site.example"},
        {"/relative/page.html", "/relative/page.html"},
        {"page.html", "page.html"},
        {"/odd/path://x", "path://x"},  // up to the second "/", whatever comes first
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoggedReferer(c.referer), c.logged) << c.referer;
}

// The same bytes are escaped in both formats; the Combined Log Format
// writes the quote and the backslash as Apache and nginx do.
TEST(AccessLog, ClientTextCannotBreakTheLineOrItsQuotes)
{
    struct Case {
        std::string text;
        std::string logged;
        std::string combined;
    } const cases[] = {
        {"Mozilla/5.0 (X11; Linux)", "Mozilla/5.0 (X11; Linux)", "Mozilla/5.0 (X11; Linux)"},
        {"say \"hi\"", "say \\x22hi\\x22", "say \\\"hi\\\""},
        {"back\\slash", "back\\x5Cslash", "back\\\\slash"},
        {"\\\"", "\\x5C\\x22", "\\\\\\\""},  // an escaped quote cannot become a closing one
        {"one\r\ntwo", "one\\x0D\\x0Atwo", "one\\x0D\\x0Atwo"},
        {std::string("nul\0tab\t", 8), "nul\\x00tab\\x09", "nul\\x00tab\\x09"},
        {"del\x7F", "del\\x7F", "del\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},  // 8-bit text stays as it is
    };
    // The own format writes the quote and the backslash as \x22 and \x5C. Both formats write CR,
    // LF, NUL, tab and 0x7F as \x with two uppercase hex digits, and the UTF-8 bytes of é pass
    // unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeLogText(c.text), c.logged) << c.logged;
        EXPECT_EQ(EscapeCombinedLogText(c.text), c.combined) << c.combined;
    }
}

TEST(AccessLog, LineHoldsEveryPieceInItsOrder)
{
    // UTC0 pins the time to 14:07:09 in every case. The zone text comes only from the secondsWest
    // argument, so +0500 can sit beside a UTC time.
    ZoneScope zone("UTC0");
    struct Case {
        const char* what;
        void (*change)(Request&);
        // The last field is nowTick minus the start tick of 1000, in unsigned 32-bit arithmetic.
        // 1250 gives 250, and 0x100 after a start of 0xFFFFFF00 wraps to 0x200, which is 512.
        uint32_t nowTick;
        // Passed on to LogZone: 18000 prints +0500 and -19800 prints -0550.
        long secondsWest;
        std::string line;
    } const cases[] = {
        {"no query, user, referer or agent", [](Request&) {}, 1250, 0,
         "10.1.2.3 10.1.2.3 - [05/Mar/2024:14:07:09 +0000] \"GET /index.html?- HTTP/1.1\" 404 130 \"-\" \"\" 250\r\n"},
        {"query, user, full referer, agent, host name",
         [](Request& r) {
             r.remoteHost = "client.example";
             r.user = "anna";
             r.query = "a=1 b";
             r.status = 200;
             r.referer = "http://site.example/from.html";
             r.userAgent = "Tester/1.0 (X11)";
         },
         1000, 18000,
         "client.example 10.1.2.3 anna [05/Mar/2024:14:07:09 +0500] \"GET /index.html?a=1 b HTTP/1.1\" 200 130 "
         "\"site.example/from.html\" \"Tester/1.0 (X11)\" 0\r\n"},
        {"relative referer, zone east", [](Request& r) { r.referer = "/local/page.html"; }, 1001, -19800,
         "10.1.2.3 10.1.2.3 - [05/Mar/2024:14:07:09 -0550] \"GET /index.html?- HTTP/1.1\" 404 130 "
         "\"/local/page.html\" \"\" 1\r\n"},
        {"byte count beyond 4 GiB logs its low 32 bits", [](Request& r) { r.bytesSent = (uint64_t(1) << 32) + 7; },
         1000, 0,
         "10.1.2.3 10.1.2.3 - [05/Mar/2024:14:07:09 +0000] \"GET /index.html?- HTTP/1.1\" 404 7 \"-\" \"\" 0\r\n"},
        {"tick count wrapped since the request began", [](Request& r) { r.startTick = 0xFFFFFF00u; }, 0x100, 0,
         "10.1.2.3 10.1.2.3 - [05/Mar/2024:14:07:09 +0000] \"GET /index.html?- HTTP/1.1\" 404 130 \"-\" \"\" 512\r\n"},
        {"simple request, other method, no version",
         [](Request& r) {
             r.methodText = "get";
             // With no version the request field still ends with the space that precedes the
             // closing quote.
             r.version = "";
             r.status = 0;
             r.bytesSent = 0;
         },
         1000, 0, "10.1.2.3 10.1.2.3 - [05/Mar/2024:14:07:09 +0000] \"get /index.html?- \" 0 0 \"-\" \"\" 0\r\n"},
        {"control bytes and quotes from the client stay inside their field",
         [](Request& r) {
             // Each client field is escaped on its own, so the CR LF and quote of the path become
             // \x0D\x0A and \x22 inside the quoted request.
             r.path = "/a\r\nb\"c";
             r.query = "q=\"x\"";
             r.user = "an\nna";
             r.referer = "http://evil/\"\r\nfake line";
             r.userAgent = "agent\" \"x\x01";
         },
         1000, 0,
         "10.1.2.3 10.1.2.3 an\\x0Ana [05/Mar/2024:14:07:09 +0000] \"GET /a\\x0D\\x0Ab\\x22c?q=\\x22x\\x22 HTTP/1.1\" "
         "404 130 \"evil/\\x22\\x0D\\x0Afake line\" \"agent\\x22 \\x22x\\x01\" 0\r\n"},
    };
    for (const Case& c : cases) {
        Request request = PlainRequest();
        // Each case starts from a fresh PlainRequest, so one case's changes never reach the next.
        c.change(request);
        EXPECT_EQ(FormatLogLine(request, c.nowTick, c.secondsWest), c.line) << c.what;
    }
}

TEST(AccessLog, TimesAndFileNamesAreLocal)
{
    struct Case {
        const char* zone;
        time_t when;
        const char* fileName;
        const char* timePiece;
    } const cases[] = {
        {"UTC0", kMarch5, "Kx_HttpAccess_05-Mar-2024.log", "[05/Mar/2024:14:07:09 "},
        {"UTC0", kNewYearsEve, "Kx_HttpAccess_31-Dec-2024.log", "[31/Dec/2024:23:59:59 "},
        {"<+0530>-5:30", kNewYearsEve, "Kx_HttpAccess_01-Jan-2025.log", "[01/Jan/2025:05:29:59 "},
        {"<-05>5", kMarch5, "Kx_HttpAccess_05-Mar-2024.log", "[05/Mar/2024:09:07:09 "},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        // The file name follows the local date. 23:59:59 UTC on 31 December is already 05:29:59 on
        // 1 January at 5:30 east, hence the 2025 file.
        EXPECT_EQ(LogFileName(c.when), c.fileName) << c.zone;
        // secondsWest is 0 here, so only the date and time up to the space before the zone are
        // checked; they show the time follows TZ.
        std::string line = FormatLogLine(PlainRequest(c.when), 1000, 0);
        EXPECT_NE(line.find(c.timePiece), std::string::npos) << c.zone << ": " << line;
    }
}

TEST(AccessLog, NewFileStartsWithHeaderLinesThenLinesAreAppended)
{
    // 5:30 east is -19800 seconds west, for which LogZone gives -0550. The lines written here
    // carry that text with the local time 19:37:09.
    ZoneScope zone("<+0530>-5:30");
    TempFolder folder;
    AccessLog log(folder.path() + "/", LogFormat::Own);

    ASSERT_TRUE(log.Append(PlainRequest()));
    ASSERT_TRUE(log.Append(PlainRequest()));
    ASSERT_TRUE(log.Append(PlainRequest(kNewYearsEve)));  // 1 January there: a new day, a new file

    std::string march = ReadText(folder / "Kx_HttpAccess_05-Mar-2024.log");
    std::string header =
        "#Software: Kx_WebServer 1.1\r\n"
        "#LOGFORMAT #%j\r\n"
        "#LOGFORMAT (%S %s %u [%d/%M/%Y:%h:%n:%j %j] \"%j %r?%q %j\" %c %b \"%f\" \"%B\" %T)\r\n";
    std::string prefix =
        "10.1.2.3 10.1.2.3 - [05/Mar/2024:19:37:09 -0550] \"GET /index.html?- HTTP/1.1\" 404 130 \"-\" \"\" ";
    ASSERT_TRUE(march.starts_with(header + prefix)) << march;
    // Searching from position 1 shows the header appears only once, at the very start.
    EXPECT_EQ(march.find(header, 1), std::string::npos);
    // Three header lines and two request lines, each ending in CR LF.
    EXPECT_EQ(std::count(march.begin(), march.end(), '\n'), 5);
    EXPECT_TRUE(march.ends_with("\r\n"));

    std::string january = ReadText(folder / "Kx_HttpAccess_01-Jan-2025.log");
    EXPECT_TRUE(january.starts_with(header + "10.1.2.3 10.1.2.3 - [01/Jan/2025:05:29:59 -0550]")) << january;
}

TEST(AccessLog, UnopenableFileLosesOnlyThatLine)
{
    ZoneScope zone("UTC0");
    TempFolder folder;
    AccessLog missing(folder / "no-such-folder/", LogFormat::Own);
    // Append reports the failure and does not create the missing folder.
    EXPECT_FALSE(missing.Append(PlainRequest()));
    EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));

    // A folder where the day's file should be: that line fails, the next day's works.
    std::filesystem::create_directory(folder / "Kx_HttpAccess_05-Mar-2024.log");
    AccessLog log(folder.path() + "/", LogFormat::Own);
    // Each Append opens the file of its own day. The 5 March line fails on the folder, and the 31
    // December line goes to a file that opens.
    EXPECT_FALSE(log.Append(PlainRequest()));
    EXPECT_TRUE(log.Append(PlainRequest(kNewYearsEve)));
}

TEST(AccessLog, CombinedLineHoldsEveryPieceInItsOrder)
{
    ZoneScope zone("UTC0");
    struct Case {
        const char* what;
        void (*change)(Request&);
        std::string line;
    } const cases[] = {
        {"no query, user, referer or agent", [](Request&) {},
         "10.1.2.3 - - [05/Mar/2024:14:07:09 +0000] \"GET /index.html HTTP/1.1\" 404 130 \"-\" \"-\"\n"},
        {"the target as sent, user, whole referer, agent; the address even with a host name",
         [](Request& r) {
             // Only the address fills the first field, even with a host name set, and the second
             // field is "-" in every case.
             r.remoteHost = "client.example";
             r.rawTarget = "/search?q=a%20b&x=%22";
             r.path = "/search";
             r.query = "q=a b&x=\"";
             r.user = "anna";
             r.status = 200;
             r.referer = "http://site.example/from.html";
             r.userAgent = "Tester/1.0 (X11)";
         },
         "10.1.2.3 - anna [05/Mar/2024:14:07:09 +0000] \"GET /search?q=a%20b&x=%22 HTTP/1.1\" 200 130 "
         "\"http://site.example/from.html\" \"Tester/1.0 (X11)\"\n"},
        {"byte count beyond 4 GiB logged whole", [](Request& r) { r.bytesSent = (uint64_t(1) << 32) + 7; },
         "10.1.2.3 - - [05/Mar/2024:14:07:09 +0000] \"GET /index.html HTTP/1.1\" 404 4294967303 \"-\" \"-\"\n"},
        {"simple request: no version",
         [](Request& r) {
             // An empty version drops the space before it as well, unlike the own format.
             r.version = "";
             r.status = 200;
         },
         "10.1.2.3 - - [05/Mar/2024:14:07:09 +0000] \"GET /index.html\" 200 130 \"-\" \"-\"\n"},
        {"quotes, backslashes and control bytes stay inside their field",
         [](Request& r) {
             r.methodText = "G\"T";
             r.rawTarget = "/a\"b\\c\x01";
             r.version = "HTTP/1.1\" 200";
             r.user = "an\nna\"";
             r.referer = "http://evil/\"\r\nfake line";
             r.userAgent = "agent\" \"x\\";
         },
         "10.1.2.3 - an\\x0Ana\\\" [05/Mar/2024:14:07:09 +0000] \"G\\\"T /a\\\"b\\\\c\\x01 HTTP/1.1\\\" 200\" 404 130 "
         "\"http://evil/\\\"\\x0D\\x0Afake line\" \"agent\\\" \\\"x\\\\\"\n"},
    };
    for (const Case& c : cases) {
        Request request = PlainRequest();
        // The Combined format logs rawTarget rather than path and query, so every case needs it
        // set.
        request.rawTarget = "/index.html";
        c.change(request);
        // Unlike FormatLogLine, no tick or zone argument is taken, and the line ends in a bare LF.
        EXPECT_EQ(FormatCombinedLogLine(request), c.line) << c.what;
    }
}

// The offset east of UTC that local time had at the request, summer time
// included: the sign rule of the server's own format does not apply.
TEST(AccessLog, CombinedTimeIsLocalWithItsOffsetEast)
{
    constexpr time_t kJuly5 = 1720188429;  // 2024-07-05 14:07:09 UTC
    struct Case {
        const char* zone;
        time_t when;
        const char* timePiece;
    } const cases[] = {
        {"UTC0", kMarch5, "[05/Mar/2024:14:07:09 +0000]"},
        {"<+0530>-5:30", kNewYearsEve, "[01/Jan/2025:05:29:59 +0530]"},
        {"<-05>5", kMarch5, "[05/Mar/2024:09:07:09 -0500]"},
        {"<-0330>3:30", kMarch5, "[05/Mar/2024:10:37:09 -0330]"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kMarch5, "[05/Mar/2024:15:07:09 +0100]"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kJuly5, "[05/Jul/2024:16:07:09 +0200]"},
    };
    // The offset is written east-positive as hours and minutes, so 3:30 west shows as -0330. The
    // CET zone gives +0100 in March and +0200 in July, once its summer rule applies.
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        std::string line = FormatCombinedLogLine(PlainRequest(c.when));
        EXPECT_NE(line.find(c.timePiece), std::string::npos) << c.zone << ": " << line;
    }
}

TEST(AccessLog, CombinedFilesHoldRequestLinesOnly)
{
    ZoneScope zone("UTC0");
    TempFolder folder;
    // Combined files get no header lines: the file holds exactly the two request lines.
    AccessLog log(folder.path() + "/", LogFormat::Combined);
    Request request = PlainRequest();
    request.rawTarget = "/index.html";
    ASSERT_TRUE(log.Append(request));
    ASSERT_TRUE(log.Append(request));
    std::string line = "10.1.2.3 - - [05/Mar/2024:14:07:09 +0000] \"GET /index.html HTTP/1.1\" 404 130 \"-\" \"-\"\n";
    EXPECT_EQ(ReadText(folder / "Kx_HttpAccess_05-Mar-2024.log"), line + line);
}
