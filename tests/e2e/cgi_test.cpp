// Programs and PHP pages run by the real server: the environment they get,
// how their head becomes the answer, bodies passed through, PHP through the
// real php-cgi, and programs and clients that misbehave.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A fixed path; the PHP test asserts that it exists instead of looking for php-cgi elsewhere.
constexpr const char* kPhpCgi = "/usr/bin/php-cgi";

// Prints the environment block exactly as it was handed over (a shell
// reorders its own), then its arguments and its working folder.
constexpr std::string_view kEnvironmentScript =
    "#!/bin/sh\n"
    "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
    "tr '\\0' '\\n' < /proc/$$/environ\n"
    "for a in \"$@\"; do echo \"ARG:$a\"; done\n"
    "echo \"CWD:$(pwd)\"\n";

// Every entry ends with LF, the last one included, matching how tr turns each NUL-ended variable
// into a line: Lines({"a", "b"}) is "a\nb\n".
std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines)
        text.append(line).append("\n");
    return text;
}

// Content-Length counts the body's bytes as given. extraHeaders must end each of its lines with
// CRLF, and the blank line that ends the head is added here.
std::string Post(std::string_view path, std::string_view body, std::string_view extraHeaders = {})
{
    return "POST " + std::string(path) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extraHeaders) + "\r\n" + std::string(body);
}

// Waits until the server has one thread and no child, or the time is up.
bool SettlesToOneThreadAndNoChild(pid_t pid)
{
    // Samples every 20 ms for at most 3 s, and succeeds on the first sample that shows one thread
    // and no child.
    for (auto deadline = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < deadline;) {
        if (ThreadsOf(pid) == 1 && ChildrenOf(pid) == 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class Cgi : public ::testing::Test {
protected:
    Cgi()
    {
        // These tests treat MaxPostSize as a count of mebibytes: 16 admits the 6 MiB upload and
        // refuses a 32 MiB chunk, and 1 admits exactly 1048576 bytes.
        profile.SetDword("MaxPostSize", 16);
        profile.SetDword("UsePHP", 1);
        profile.SetString("PHP-Location", kPhpCgi);
        profile.SetSubDword("StandardFolders", "Incoming", 0);
        // The folders are created up front so that scripts and uploads can be written before the
        // server starts.
        fs::create_directories(scripts());
        fs::create_directories(fs::path(profile.www()) / "Incoming");
    }
    fs::path scripts() const { return fs::path(profile.www()) / "Scripts"; }
    // A program in the scripts folder, listed as runnable.
    void AddScript(const std::string& name, std::string_view text, fs::perms mode = fs::perms(0755))
    {
        // The mode is set after writing. The default 0755 lets the script run, while 0644 gives a
        // listed program that cannot be executed.
        profile.WriteFile("www/Scripts/" + name, text);
        fs::permissions(scripts() / name, mode);
        // Every script is listed as "true", the non-executable one too, so that case fails on the
        // file mode rather than on the list. The whole accumulated list is rewritten on each call.
        executables_ += "true " + name + "\r\n";
        profile.WriteFile("data/WebServer/Executables.txt", executables_);
    }

    Profile profile;

private:
    // The lines of Executables.txt, gathered across AddScript calls.
    std::string executables_;
};

}  // namespace

TEST_F(Cgi, ProgramGetsTheEnvironmentItsArgumentsAndItsFolder)
{
    AddScript("upcatch.exe", kEnvironmentScript);
    Server server(profile);
    // The headers go out as X-Zed, Host, Proxy, Accept, but the expected list has the HTTP_
    // variables in name order and none for Proxy.
    std::string request =
        "GET /scripts/upcatch.exe?%22two%20words%22+x%26y HTTP/1.1\r\n"
        "X-Zed: last\r\nHost: 127.0.0.1\r\nProxy: http://evil.example:3128/\r\n"
        "Accept: */*\r\n\r\n";
    Response response = Exchange(server.port(), request);
    ASSERT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.Header("Content-Type"), "text/plain");

    // The server's own environment comes first; the request's follows.
    size_t start = response.body.find("GATEWAY_INTERFACE=");
    ASSERT_NE(start, std::string::npos) << response.body;
    // The line that gives KX_HOME the profile's home must be the last KX_HOME line before the
    // request's part, and no earlier line may carry that value.
    EXPECT_EQ(response.body.find("KX_HOME=" + profile.home() + "\n"), response.body.rfind("\nKX_HOME=", start) + 1);
    std::string port = std::to_string(server.port());
    std::string ownAddress = "REMOTE_ADDR=127.0.0.1:";
    std::string cgiPart = response.body.substr(start);
    size_t remote = cgiPart.find(ownAddress);
    ASSERT_NE(remote, std::string::npos);
    size_t remoteEnd = cgiPart.find('\n', remote);
    // REMOTE_ADDR ends with the client's own port, which changes from run to run. After checking
    // that it is positive, the port is replaced with PORT so the exact comparison stays stable.
    EXPECT_GT(std::stoi(cgiPart.substr(remote + ownAddress.size())), 0);
    cgiPart.replace(remote, remoteEnd - remote, ownAddress + "PORT");
    // Order matters here, and CONTENT_LENGTH and CONTENT_TYPE are present but empty for a GET.
    // After the variables come one argument line built from the query, then the folder the program
    // ran in.
    EXPECT_EQ(cgiPart, Lines({
                           "GATEWAY_INTERFACE=CGI/1.1",
                           "SERVER_PROTOCOL=HTTP/1.1",
                           "REQUEST_METHOD=GET",
                           "SERVER_SOFTWARE=KX-WebServer/1.3.2.0",
                           "SERVER_NAME=127.0.0.1",
                           "SERVER_PORT=" + port,
                           "SERVER_ADDR=127.0.0.1",
                           "REQUEST_SCHEME=http",
                           "QUERY_STRING=%22two%20words%22+x%26y",
                           "PATH_INFO=/scripts/upcatch.exe",
                           "REQUEST_URI=/scripts/upcatch.exe",
                           "SCRIPT_NAME=/upcatch.exe",
                           "PATH_TRANSLATED=" + (scripts() / "upcatch.exe").string(),
                           "REMOTE_HOST=127.0.0.1",
                           "REMOTE_ADDR=127.0.0.1:PORT",
                           "CONTENT_LENGTH=",
                           "CONTENT_TYPE=",
                           "HTTP_ACCEPT=*/*",
                           "HTTP_HOST=127.0.0.1",
                           "HTTP_X_ZED=last",
                           "ARG:two words+x&y",
                           "CWD:" + scripts().string(),
                       }));
}

TEST_F(Cgi, ProgramHeadBecomesTheStatusLineAndHeaders)
{
    AddScript("missing.cgi",
              "#!/bin/sh\nprintf 'Status: 404 Not Found\\r\\nContent-Type: text/html\\r\\n\\r\\n<p>gone'\n");
    AddScript("moved.cgi", "#!/bin/sh\nprintf 'Location: /elsewhere.html\\r\\n\\r\\n'\n");
    AddScript("headless.cgi", "#!/bin/sh\necho hello\necho world\n");
    // 5000 lines of 51 bytes each make 255000 bytes of head with no blank line; the server answers
    // that with its own 500.
    AddScript("huge.cgi", "#!/bin/sh\nyes 'X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' | head -n 5000\n");
    // No output at all still gives 200 with an empty body.
    AddScript("silent.cgi", "#!/bin/sh\nexit 3\n");
    AddScript("not-executable.cgi", "#!/bin/sh\necho never\n", fs::perms(0644));
    Server server(profile);
    // When a program's output is passed on, the body goes out with Transfer-Encoding. The server's
    // own 500 answers carry Content-Length instead.
    struct Case {
        const char* path;
        const char* statusLine;
        std::vector<std::string> headerNames;
        const char* body;
    } cases[] = {
        {"/scripts/missing.cgi",
         "HTTP/1.1 404 Not Found",
         {"Server", "Date", "Referer", "Content-Type", "Transfer-Encoding"},
         "<p>gone"},
        {"/scripts/moved.cgi",
         "HTTP/1.1 302 Redirection",
         {"Server", "Date", "Referer", "Location", "Transfer-Encoding"},
         ""},
        {"/scripts/headless.cgi", "HTTP/1.1 200 OK", {"Server", "Date", "Referer", "Transfer-Encoding"}, ""},
        {"/scripts/huge.cgi",
         "HTTP/1.1 500 Internal Server Error",
         {"Server", "Date", "Referer", "Content-Length"},
         ""},
        {"/scripts/silent.cgi", "HTTP/1.1 200 OK", {"Server", "Date", "Referer", "Transfer-Encoding"}, ""},
        {"/scripts/not-executable.cgi",
         "HTTP/1.1 500 Internal Server Error",
         {"Server", "Date", "Referer", "Content-Length"},
         ""},
    };
    for (const Case& c : cases) {
        Response response = Exchange(server.port(), Get(c.path));
        EXPECT_EQ(response.statusLine, c.statusLine) << c.path;
        EXPECT_EQ(response.HeaderNames(), c.headerNames) << c.path;
        EXPECT_EQ(response.body, c.body) << c.path;
        // None of these answers ends the connection, a 500 included.
        EXPECT_FALSE(response.closedByServer) << c.path;
    }
    EXPECT_EQ(Exchange(server.port(), Get("/scripts/moved.cgi")).Header("Location"), "/elsewhere.html");
    // Output without an empty line is all head.
    EXPECT_NE(Exchange(server.port(), Get("/scripts/headless.cgi")).raw.find("\r\nhello\r\nworld\r\n"),
              std::string::npos);
    // HEAD also runs the program, and returns its status and headers with no body.
    Response head = Exchange(server.port(), "HEAD /scripts/missing.cgi HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(head.Header("Content-Type"), "text/html");
    EXPECT_EQ(head.body, "");
}

TEST_F(Cgi, PostBodyOfSeveralMegabytesReachesTheProgramWhole)
{
    // The program runs in the scripts folder, so ../received.bin lands in the web root, where the
    // test reads it back.
    AddScript("store.cgi",
              "#!/bin/sh\ncat > ../received.bin\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
              "echo \"$CONTENT_LENGTH $REQUEST_METHOD\"\n");
    AddScript("quick.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nquick'\n");
    Server server(profile);
    // 6 << 20 is 6291456 bytes, well under the 16 set in the fixture.
    const std::string body = RandomBytes(6 << 20, 7);
    ExchangeOptions patient;
    // A longer timeout, because megabytes have to pass through the server into a shell program and
    // back as an answer.
    patient.timeout = 20s;
    Response response = Exchange(server.port(), Post("/scripts/store.cgi", body), patient);
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.body, std::to_string(body.size()) + " POST\n");
    EXPECT_TRUE(ReadWholeFile(fs::path(profile.www()) / "received.bin") == body);

    // A program that exits at once without reading: answered all the same.
    response = Exchange(server.port(), Post("/scripts/quick.cgi", body), patient);
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.body, "quick");
    EXPECT_TRUE(SettlesToOneThreadAndNoChild(server.pid()));
}

TEST_F(Cgi, ClientThatStopsSendingOrGoesAwayLeavesNoWorkerAndNoProcess)
{
    AddScript("store.cgi", "#!/bin/sh\ncat > ../received.bin\nprintf 'Content-Type: text/plain\\r\\n\\r\\ndone'\n");
    AddScript("forever.cgi", "#!/bin/sh\nwhile :; do sleep 1; done\n");
    AddScript("quick.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nquick'\n");
    Server server(profile);
    {
        // Announced longer than sent: the server waits for the rest...
        Connection stalled(server.port());
        // The request announces 100000 body bytes, but only the head and the first 50000 of them
        // are sent.
        std::string request = Post("/scripts/store.cgi", std::string(100'000, 'b'));
        stalled.Send(request.substr(0, request.size() - 50'000));
        Connection forever(server.port());
        forever.Send(Get("/scripts/forever.cgi"));
        // A client that has only ended its sending side still wants the
        // answer; one that resets has gone.
        forever.ResetOnClose();
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(ThreadsOf(server.pid()), 1);   // the loop watches the programs: no thread waits
        EXPECT_EQ(ChildrenOf(server.pid()), 1);  // no program before its body is whole
        // ...while the server goes on answering others.
        EXPECT_EQ(Exchange(server.port(), Get("/scripts/quick.cgi")).body, "quick");
    }
    // Closing both clients must end forever.cgi and drop the stalled upload, leaving one thread
    // and no child.
    EXPECT_TRUE(SettlesToOneThreadAndNoChild(server.pid()));
    EXPECT_EQ(Exchange(server.port(), Get("/scripts/quick.cgi")).body, "quick");
}

TEST_F(Cgi, PhpPageRunsThroughPhpCgiWithItsQueryOnlyInTheEnvironment)
{
    ASSERT_TRUE(fs::exists(kPhpCgi)) << "scripts/setup.sh installs php-cgi";
    // The page prints a computed sum, the decoded q parameter or "-", and SCRIPT_NAME.
    profile.WriteFile("www/page.php",
                      "<?php echo 'sum=', 2 + 3, ' q=', $_GET['q'] ?? '-', ' ', $_SERVER['SCRIPT_NAME'];");
    Server server(profile);
    // %26 comes back as "&" in $_GET, so PHP decoded QUERY_STRING itself.
    Response response = Exchange(server.port(), Get("/page.php?q=a%26b"));
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.Header("Content-type"), "text/html; charset=UTF-8");
    EXPECT_EQ(response.body, "sum=5 q=a&b /page.php");
    // Query words never reach php-cgi's command line, where "-s" would
    // show the page's source.
    response = Exchange(server.port(), Get("/page.php?-s"));
    // q is unset and the output is the normal page, so "-s" was not taken as an option.
    EXPECT_EQ(response.body, "sum=5 q=- /page.php");
}

TEST_F(Cgi, PhpPageWithPhpOffIsAnswered500)
{
    profile.SetDword("UsePHP", 0);
    profile.WriteFile("www/page.php", "<?php echo 'ran';");
    Server server(profile);
    // The page is neither run nor served as text: the answer is 500 with an empty body.
    Response response = Exchange(server.port(), Get("/page.php"));
    EXPECT_EQ(response.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(response.body, "");
}

TEST_F(Cgi, UploadedFilesNeverRunWhateverNameReachesThem)
{
    const std::string page = "<?php echo 'ran';";
    // The page sits in the upload folder, which the test reaches both directly and through a
    // share.
    profile.WriteFile("www/Incoming/upload.php", page);
    // A share that reaches the upload folder through a link from outside
    // the profile (shares inside the profile are refused).
    char outside[] = "/tmp/kx_e2e_link_XXXXXX";
    // mkdtemp fills in the Xs and creates the folder, which stays empty except for the link.
    ASSERT_TRUE(::mkdtemp(outside));
    fs::create_directory_symlink(fs::path(profile.www()) / "Incoming", fs::path(outside) / "link");
    // Maps uploads/ onto the link, so the same file is reachable under a second name.
    profile.WriteFile("data/WebServer/Folders.txt", "uploads/;false;" + std::string(outside) + "/link/\r\n");
    struct RemoveLink {
        std::string folder;
        // remove_all deletes the symlink itself without following it, so the upload folder
        // survives. Running in a destructor also cleans up when an assertion ends the test early.
        ~RemoveLink() { fs::remove_all(folder); }
    } removeLink{outside};
    Server server(profile);
    // Both routes answer with the page's source and 200, so the page was served as a file, not
    // run.
    for (const char* path : {"/incoming/upload.php", "/uploads/upload.php"}) {
        Response response = Exchange(server.port(), Get(path));
        EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK") << path;
        EXPECT_EQ(response.body, page) << path;
    }
}

TEST_F(Cgi, ChunkedBodiesAreDecodedAndEveryFramingFaultIsAnswered)
{
    AddScript("store.cgi",
              "#!/bin/sh\ncat > ../received.bin\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
              "echo \"$CONTENT_LENGTH $HTTP_TRANSFER_ENCODING.\"\n");
    Server server(profile);
    const std::string head = "POST /scripts/store.cgi HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string first = RandomBytes(70000, 3);
    // 0x11170 is 70000, so the first chunk holds all the random bytes. The second carries 5 bytes
    // and an extension, and the 0 chunk ends the body before a trailer: 70005 bytes in all.
    std::string chunked = "11170\r\n" + first + "\r\n5;note=1\r\nhello\r\n0\r\nX-Trailer: t\r\n\r\n";
    ExchangeOptions inPieces;
    // The pieces are cut inside the first size line and in mid-chunk: 3 bytes, then 40000, then
    // the rest.
    inPieces.extraParts = {chunked.substr(0, 3), chunked.substr(3, 40000), chunked.substr(40003)};
    Response decoded = Exchange(server.port(), head, inPieces);
    EXPECT_EQ(decoded.statusLine, "HTTP/1.1 200 OK");
    // CONTENT_LENGTH is the decoded total. HTTP_TRANSFER_ENCODING is empty, which shows as nothing
    // between the space and the dot.
    EXPECT_EQ(decoded.body, "70005 .\n");
    EXPECT_TRUE(ReadWholeFile(fs::path(profile.www()) / "received.bin") == first + "hello");

    // A body made only of the last chunk gives a length of 0.
    Response empty = Exchange(server.port(), head + "0\r\n\r\n");
    EXPECT_EQ(empty.body, "0 .\n");

    struct Case {
        int line;
        std::string request;
        const char* statusLine;
        bool closed = true;  // the byte stream is in doubt
    } cases[] = {
        {__LINE__, head + "zz\r\n", "HTTP/1.1 400 Bad Request"},
        {__LINE__, head + "2000000\r\n", "HTTP/1.1 413 Request too big"},  // 32 MiB, over MaxPostSize
        {__LINE__, "POST /scripts/store.cgi HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
         "HTTP/1.1 501 Not Implemented"},
        // The lines are one list: the last one alone does not decide.
        {__LINE__,
         "POST /scripts/store.cgi HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 501 Not Implemented"},
        {__LINE__, head + "5;a\rb\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request"},  // a bare CR in an extension
        {__LINE__, "POST /scripts/store.cgi HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 400 Bad Request"},
        {__LINE__, "POST /scripts/store.cgi HTTP/1.1\r\nContent-Length : 5\r\n\r\nhello", "HTTP/1.1 400 Bad Request"},
        {__LINE__, "POST /scripts/store.cgi HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         "HTTP/1.1 400 Bad Request"},
        {__LINE__, "POST /scripts/store.cgi HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 411 Length Required", false},
        {__LINE__, "POST /scripts/store.cgi HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200 OK", false},
    };
    // Every framing fault also closes the connection, while the 411 and the empty body leave it
    // open.
    for (const Case& c : cases) {
        Response response = Exchange(server.port(), c.request);
        EXPECT_EQ(response.statusLine, c.statusLine) << c.line;
        EXPECT_EQ(response.closedByServer, c.closed) << c.line;
    }
    // A chunked body is held to MaxPostSize, however its chunks add up.
    server.Stop();
    // The new limit takes effect through a new server; 1 admits exactly 1048576 bytes.
    profile.SetDword("MaxPostSize", 1);
    Server smaller(profile);
    const std::string half = RandomBytes(1 << 19, 5);
    // 0x80000 is 524288, which is 1 << 19, so the two chunks make 1048576 bytes: exactly the
    // limit, and accepted.
    const std::string twoHalves = "80000\r\n" + half + "\r\n80000\r\n" + half + "\r\n";
    ExchangeOptions patient;
    patient.timeout = 20s;
    EXPECT_EQ(Exchange(smaller.port(), head + twoHalves + "0\r\n\r\n", patient).body, "1048576 .\n");
    EXPECT_TRUE(ReadWholeFile(fs::path(profile.www()) / "received.bin") == half + half);
    // One more announced byte after the two halves is refused with 413, even though the byte
    // itself is never sent.
    Response over = Exchange(smaller.port(), head + twoHalves + "1\r\n", patient);
    EXPECT_EQ(over.statusLine, "HTTP/1.1 413 Request too big");
}

// A client that sends its whole request and then ends its sending side once
// had its connection closed without an answer whenever a program answered.
TEST_F(Cgi, HalfClosedRequestGetsItsProgramsAnswerQueuedOrNot)
{
    // Only one program may run at a time, so the second request has to wait for gate.cgi.
    profile.SetDword("MaxPrograms", 1);
    // gate.cgi keeps running until www/gate exists, which the test creates once the queue is in
    // place.
    AddScript("gate.cgi",
              "#!/bin/sh\nwhile [ ! -e ../gate ]; do sleep 0.05; done\n"
              "printf 'Content-Type: text/plain\\r\\n\\r\\nopened'\n");
    AddScript("echo.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\ncat\n");
    Server server(profile);
    Connection running(server.port());
    running.Send(Get("/scripts/gate.cgi"));
    running.ShutDownSending();
    // Waits up to 5 s, in 20 ms steps, for gate.cgi to start.
    for (int i = 0; i < 250 && ChildrenOf(server.pid()) < 1; ++i)
        std::this_thread::sleep_for(20ms);
    Connection queued(server.port());
    queued.Send(Post("/scripts/echo.cgi", "sent whole"));
    queued.ShutDownSending();
    // After 300 ms there is still only gate.cgi, so echo.cgi is waiting for the slot.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ChildrenOf(server.pid()), 1);
    // Opens the gate, so gate.cgi finishes and frees the slot for the queued program.
    profile.WriteFile("www/gate", "");
    Response first = ParseResponse(running.ReadAnswer(10s));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "opened");
    // echo.cgi copies its body back, so "sent whole" shows the queued, half-closed request kept
    // its body until its program ran.
    Response second = ParseResponse(queued.ReadAnswer(10s));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "sent whole");
}

TEST_F(Cgi, HeaderNamesThatAreNoTokensNeverReachAProgram)
{
    AddScript("env.cgi", std::string(kEnvironmentScript));
    Server server(profile);
    // The lengths are given explicitly so the NULs stay inside the strings, 22 and 8 bytes. The
    // first two names contain '=', the third a space, and the fourth has a NUL in its value.
    for (const std::string& line : {std::string("Proxy=evil.example\0: x", 22), std::string("Proxy=evil.example: x"),
                                    std::string("X Y: z"), std::string("X-A: b\0c", 8)}) {
        Response response = Exchange(server.port(), Get("/scripts/env.cgi", line + "\r\n"));
        EXPECT_EQ(response.statusLine, "HTTP/1.1 400 Bad Request") << line;
        // None of them may turn into an HTTP_PROXY variable.
        EXPECT_EQ(response.body.find("HTTP_PROXY"), std::string::npos);
    }
    // A header with a proper token name still reaches the program.
    EXPECT_EQ(Exchange(server.port(), Get("/scripts/env.cgi", "X-Fine: y\r\n")).status, 200);
}

TEST_F(Cgi, HeadLineWithACrOrNulInsideIsAnswered500)
{
    // A bare CR in the middle of the Status line, with a Set-Cookie field after it.
    AddScript("cr.cgi", "#!/bin/sh\nprintf 'Status: 200 OK\\rSet-Cookie: evil=1\\r\\n\\r\\nbody'\n");
    // printf turns \000 into a NUL byte inside the Content-Type line.
    AddScript("nul.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\000X\\r\\n\\r\\nbody'\n");
    Server server(profile);
    for (const char* path : {"/scripts/cr.cgi", "/scripts/nul.cgi"}) {
        Response response = Exchange(server.port(), Get(path));
        EXPECT_EQ(response.statusLine, "HTTP/1.1 500 Internal Server Error") << path;
        EXPECT_FALSE(response.HasHeader("Set-Cookie")) << path;
        EXPECT_EQ(response.body, "") << path;
    }
}
