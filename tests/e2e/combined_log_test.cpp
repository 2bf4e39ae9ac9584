// The access log in the Combined Log Format from the outside: a day's
// requests through the real server, the log read back by a real log reader
// (GoAccess) and its counts held against what was sent.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using namespace e2e;
using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::WaitFor;

namespace {

namespace fs = std::filesystem;

// GoAccess's JSON report, reduced to "name value" lines: requests, valid
// and failed lines, visitors, bytes, and hits per status code.
constexpr const char* kReportCounts = R"(
import json, sys
report = json.load(open(sys.argv[1]))
general = report["general"]
for name in ("total_requests", "valid_requests", "failed_requests", "unique_visitors", "bandwidth"):
    print(name, general[name])
for group in report["status_codes"]["data"]:
    for item in group["items"]:
        print("status_" + item["data"].split(" ")[0], item["hits"]["count"])
)";

// Runs kReportCounts under python3 on GoAccess's JSON report and turns its "name value" lines into
// a map. The caller reads it with operator[], so a name the report lacks, such as a status code
// that never occurred, reads as 0 rather than failing.
std::map<std::string, uint64_t> ReportCounts(const std::string& reportPath)
{
    ProgramRun run = RunProgram({"/usr/bin/python3", "-c", kReportCounts, reportPath}, EnvironmentWithout({}));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::map<std::string, uint64_t> counts;
    std::istringstream lines(run.out);
    std::string name;
    uint64_t value = 0;
    // Stops at the first line that does not parse as a word followed by a number.
    while (lines >> name >> value)
        counts[name] = value;
    return counts;
}

// Lists every file in the server's log folder under the profile home, with no filtering.
// directory_iterator throws if the folder is missing, which is why LoggedLines checks for the
// folder first.
std::vector<std::string> LogFiles(const std::string& home)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(home + "/log/WebServer"))
        files.push_back(entry.path());
    return files;
}

// Counts newline characters across all log files, one per logged request. It returns 0 while the
// log folder does not exist yet, so it can be polled before the server has written anything.
size_t LoggedLines(const std::string& home)
{
    size_t lines = 0;
    if (fs::is_directory(home + "/log/WebServer"))
        for (const std::string& file : LogFiles(home)) {
            std::string text = ReadText(file);
            lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    return lines;
}

}  // namespace

TEST(CombinedLog, ADaysLogIsCountedByGoAccess)
{
    // A half-hour offset east of UTC, so the zone each log line carries cannot come out right by
    // accident, as a whole-hour offset could.
    ScopedEnv zone("TZ", "<+0530>-5:30");
    Profile profile;
    // Turns file logging on. The GoAccess run below reads the resulting files as COMBINED.
    profile.SetDword("EnableFileLogging", 1);
    profile.SetDword("LogFormat", 1);
    profile.WriteFile("www/index.html", "<html>home</html>");
    profile.WriteFile("www/page.html", "<html>a page</html>");
    Server server(profile);

    const std::string firefox =
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0\r\n";
    const std::string curl = "User-Agent: curl/7.88.1\r\n";
    // Quotes and a backslash where the client chooses the text.
    const std::string odd = "User-Agent: say \"hi\" \\o/\r\nReferer: http://example.org/a\"b\\\r\n";
    // One row per kind of visit: the source address the client binds, the raw request, the status
    // it should get, and how many times it is sent.
    struct Visit {
        const char* source;
        std::string request;
        int status;
        int times;
    } const visits[] = {
        {"127.0.0.1", Get("/index.html", firefox), 200, 3},
        {"127.0.0.1", Get("/page.html", firefox), 200, 2},
        {"127.0.0.2", Get("/page.html", curl), 200, 2},
        {"127.0.0.2", Get("/missing.html", curl), 404, 1},
        {"127.0.0.3", Get("/page.html?from=%22mail%22&q=\"x\"", odd), 200, 1},
        {"127.0.0.3", Get("/caf%C3%A9.html", odd), 404, 2},
        {"127.0.0.4", "GET /old-client.html\r\n", 404, 1},  // no version
    };
    // 12 requests in all (3+2+2+1+1+2+1): 8 expect 200 and 4 expect 404. bytes adds up the raw
    // size of every response as received, which GoAccess's bandwidth figure must equal.
    size_t requests = 0;
    uint64_t bytes = 0;
    for (const Visit& visit : visits) {
        for (int i = 0; i < visit.times; ++i) {
            ExchangeOptions options;
            options.sourceAddress = visit.source;
            Response response = Exchange(server.port(), visit.request, options);
            EXPECT_EQ(response.status, visit.status) << visit.request;
            ++requests;
            bytes += response.raw.size();
        }
    }
    // Log lines may lag behind the answers, so wait until they are all there. The exact check that
    // follows then catches any extra line.
    ASSERT_TRUE(WaitFor([&] { return LoggedLines(profile.home()) >= requests; }));
    EXPECT_EQ(LoggedLines(profile.home()), requests);

    std::vector<std::string> command = {"/usr/bin/goaccess"};
    for (const std::string& file : LogFiles(profile.home()))
        command.push_back(file);
    const std::string report = profile.home() + "/report.json";
    for (const char* option : {"--log-format=COMBINED", "--no-global-config", "--4xx-to-unique-count", "-o"})
        command.push_back(option);
    command.push_back(report);
    // A fixed UTF-8 locale, so how GoAccess reads the log does not depend on the machine running
    // the test.
    ProgramRun run = RunProgram(command, EnvironmentWithout({}, {"LC_ALL=C.UTF-8"}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    std::map<std::string, uint64_t> counts = ReportCounts(report);
    EXPECT_EQ(counts["total_requests"], requests);
    EXPECT_EQ(counts["valid_requests"], requests);  // every line read as a request
    EXPECT_EQ(counts["failed_requests"], 0u);
    EXPECT_EQ(counts["unique_visitors"], 4u);  // an address with its agent, on the day
    EXPECT_EQ(counts["bandwidth"], bytes);
    EXPECT_EQ(counts["status_200"], 8u);
    EXPECT_EQ(counts["status_404"], 4u);
}
