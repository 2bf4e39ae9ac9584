// What a program is started with: its environment, entry by entry in order,
// and its argument vector.
#include "server/engine/cgi_launch.h"

#include "server/engine/request.h"
#include "tests/server/engine/fake_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Entries = std::vector<std::string>;

// The fixture holds one fake context and one request bound to it. Prepare fills the request as the
// connection and folder resolution would. Environment then builds the variables from the context's
// inherited entries, server name, binding address and port.
class CgiLaunch : public ::testing::Test {
protected:
    // This gives SERVER_SOFTWARE a known value. SERVER_NAME and SERVER_PORT in the expectations
    // come from the fake context's binding address and port, not from the Host header.
    CgiLaunch() { document.serverName = "KX-WebServer/1.3.2.0"; }

    // A request as the connection and resolution leave it.
    Request& Prepare(std::string_view requestLine, const Entries& headerLines, FolderKind kind,
                     std::string_view filePath)
    {
        // This uses EXPECT, not ASSERT, because gtest's fatal assertions return from the enclosing
        // function, and this function must return a Request&.
        EXPECT_TRUE(request.ParseRequestLine(requestLine));
        for (const std::string& line : headerLines)
            request.ParseHeaderLine(line);
        request.folder.kind = kind;
        request.filePath = filePath;
        // This marks the file as one to run as a program.
        request.executable.runAsProgram = 1;
        request.remoteAddress = "10.0.0.5";
        request.remoteHost = "client.example";
        request.remotePort = 51234;
        request.serverAddress = "10.0.0.1";
        return request;
    }
    Entries Environment()
    {
        return BuildCgiEnvironment(request,
                                   {document.environment, document.serverName, document.bindingIp, document.port});
    }

    FakeContext document;
    // The request is declared after document, so document is constructed first and the request's
    // constructor can take it.
    Request request{document};
};

}  // namespace

// The inherited entries come first as given, then the fixed CGI variables, then one HTTP_ entry
// per header, sorted by name, upper-cased, with dashes turned to underscores. QUERY_STRING keeps
// its escapes, and PATH_INFO and REQUEST_URI hold the path without the query. SCRIPT_NAME drops
// the /scripts folder. Content-Length and Content-Type appear both as CONTENT_ variables and as
// HTTP_ ones.
TEST_F(CgiLaunch, EnvironmentHoldsTheServerEnvironmentThenEveryVariableInOrder)
{
    document.environment = {"PATH=/usr/bin:/bin", "HOME=/home/owner"};
    Prepare("POST /scripts/upcatch.exe?a=b%26c+d HTTP/1.1",
            {"User-Agent: t/1", "Host: example:8080", "Content-Type: multipart/form-data; boundary=x",
             "Content-Length: 11", "X-Forwarded-For: 1.2.3.4", "accept: */*", "Proxy: http://evil:3128/"},
            FolderKind::Scripts, "/srv/www/Scripts/upcatch.exe");
    EXPECT_EQ(Environment(), (Entries{
                                 "PATH=/usr/bin:/bin",
                                 "HOME=/home/owner",
                                 "GATEWAY_INTERFACE=CGI/1.1",
                                 "SERVER_PROTOCOL=HTTP/1.1",
                                 "REQUEST_METHOD=POST",
                                 "SERVER_SOFTWARE=KX-WebServer/1.3.2.0",
                                 "SERVER_NAME=127.0.0.1",
                                 "SERVER_PORT=8080",
                                 "SERVER_ADDR=10.0.0.1",
                                 "REQUEST_SCHEME=http",
                                 "QUERY_STRING=a=b%26c+d",
                                 "PATH_INFO=/scripts/upcatch.exe",
                                 "REQUEST_URI=/scripts/upcatch.exe",
                                 "SCRIPT_NAME=/upcatch.exe",
                                 "PATH_TRANSLATED=/srv/www/Scripts/upcatch.exe",
                                 "REMOTE_HOST=client.example",
                                 "REMOTE_ADDR=10.0.0.5:51234",
                                 "CONTENT_LENGTH=11",
                                 "CONTENT_TYPE=multipart/form-data; boundary=x",
                                 // Headers in name order; "Proxy" never becomes HTTP_PROXY.
                                 "HTTP_ACCEPT=*/*",
                                 "HTTP_CONTENT_LENGTH=11",
                                 "HTTP_CONTENT_TYPE=multipart/form-data; boundary=x",
                                 "HTTP_HOST=example:8080",
                                 "HTTP_USER_AGENT=t/1",
                                 "HTTP_X_FORWARDED_FOR=1.2.3.4",
                             }));
}

// A PHP request gets an empty REDIRECT_STATUS ahead of everything else. With a target that is only
// a query, none of PATH_INFO, REQUEST_URI, SCRIPT_NAME or PATH_TRANSLATED is set. CONTENT_LENGTH
// and CONTENT_TYPE stay present but empty, and with no headers there are no HTTP_ entries.
TEST_F(CgiLaunch, PhpPageGetsRedirectStatusAndNoPathVariablesWithoutAPath)
{
    Prepare("GET ?x HTTP/1.1", {}, FolderKind::Root, "/srv/www/");
    request.runThroughPhp = true;
    EXPECT_EQ(Environment(), (Entries{
                                 "REDIRECT_STATUS=",
                                 "GATEWAY_INTERFACE=CGI/1.1",
                                 "SERVER_PROTOCOL=HTTP/1.1",
                                 "REQUEST_METHOD=GET",
                                 "SERVER_SOFTWARE=KX-WebServer/1.3.2.0",
                                 "SERVER_NAME=127.0.0.1",
                                 "SERVER_PORT=8080",
                                 "SERVER_ADDR=10.0.0.1",
                                 "REQUEST_SCHEME=http",
                                 "QUERY_STRING=x",
                                 "REMOTE_HOST=client.example",
                                 "REMOTE_ADDR=10.0.0.5:51234",
                                 "CONTENT_LENGTH=",
                                 "CONTENT_TYPE=",
                             }));
}

// Over TLS the environment holds REQUEST_SCHEME=https and HTTPS=on. Otherwise it holds http and no
// HTTPS entry at all.
TEST_F(CgiLaunch, RequestOverTlsIsToldByHttpsAndTheScheme)
{
    struct Case {
        int line;
        bool overTls;
        Entries told;
        Entries notTold;
    } cases[] = {
        {__LINE__, true, {"REQUEST_SCHEME=https", "HTTPS=on"}, {"REQUEST_SCHEME=http"}},
        {__LINE__, false, {"REQUEST_SCHEME=http"}, {"REQUEST_SCHEME=https", "HTTPS=on"}},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh request, so the scheme comes only from overTls. The empty server
        // name, empty binding address and port 8443 give the same scheme expectations either way.
        Request one(document);
        ASSERT_TRUE(one.ParseRequestLine("GET /scripts/t.cgi HTTP/1.1"));
        one.overTls = c.overTls;
        Entries environment = BuildCgiEnvironment(one, {document.environment, "", "", 8443});
        for (const std::string& entry : c.told)
            EXPECT_NE(std::find(environment.begin(), environment.end(), entry), environment.end()) << c.line << entry;
        for (const std::string& entry : c.notTold)
            EXPECT_EQ(std::find(environment.begin(), environment.end(), entry), environment.end()) << c.line << entry;
    }
}

// SCRIPT_NAME is the path after the exposed folder's own part. The /scripts and /share prefixes
// are cut. For an additional folder, the first segment /photos is cut and the rest is
// percent-decoded. A root page keeps its whole path.
TEST_F(CgiLaunch, ScriptNameIsThePathWithinTheExposedFolder)
{
    struct Case {
        int line;
        FolderKind kind;
        const char* path;
        const char* scriptName;
    } cases[] = {
        {__LINE__, FolderKind::Scripts, "/scripts/upcatch.exe", "SCRIPT_NAME=/upcatch.exe"},
        {__LINE__, FolderKind::Root, "/page.php", "SCRIPT_NAME=/page.php"},
        {__LINE__, FolderKind::Share, "/share/sub/page.php", "SCRIPT_NAME=/sub/page.php"},
        {__LINE__, FolderKind::Additional, "/photos/a%20b.php", "SCRIPT_NAME=/a b.php"},
    };
    for (const Case& c : cases) {
        Request one(document);
        ASSERT_TRUE(one.ParseRequestLine(std::string("GET ") + c.path + " HTTP/1.1"));
        one.folder.kind = c.kind;
        Entries environment = BuildCgiEnvironment(one, {document.environment, "", "", 80});
        EXPECT_NE(std::find(environment.begin(), environment.end(), c.scriptName), environment.end()) << c.line;
    }
}

// Outside PHP, the arguments are the file path, then the query percent-decoded and split as a
// Windows command line. Decoded %20 and %09 separate words, '+' stays literal, and %22 quotes
// group words. For PHP the arguments are only the interpreter's location and the file, so query
// words such as -s never become arguments. With no interpreter location the list is empty.
TEST_F(CgiLaunch, ArgumentsAreTheFileAndTheDecodedQueryWordsButNeverForPhp)
{
    struct Case {
        int line;
        const char* target;
        bool php;
        const char* phpLocation;
        Entries arguments;
    } cases[] = {
        {__LINE__, "/scripts/t.cgi", false, "", {"/w/t.cgi"}},
        {__LINE__, "/scripts/t.cgi?a+b%20%20c%09", false, "", {"/w/t.cgi", "a+b", "c"}},
        {__LINE__, "/scripts/t.cgi?x%26y", false, "", {"/w/t.cgi", "x&y"}},
        {__LINE__, "/scripts/t.cgi?%22two%20words%22%20one", false, "", {"/w/t.cgi", "two words", "one"}},
        {__LINE__, "/t.php?-s", true, "/usr/bin/php-cgi", {"/usr/bin/php-cgi", "/w/t.cgi"}},
        {__LINE__, "/t.php?-d+allow_url_include%3d1", true, "/usr/bin/php-cgi", {"/usr/bin/php-cgi", "/w/t.cgi"}},
        {__LINE__, "/t.php", true, "", {}},
    };
    for (const Case& c : cases) {
        Request one(document);
        ASSERT_TRUE(one.ParseRequestLine(std::string("GET ") + c.target + " HTTP/1.1"));
        one.filePath = "/w/t.cgi";
        one.runThroughPhp = c.php;
        EXPECT_EQ(BuildCgiArguments(one, c.phpLocation), c.arguments) << c.line;
    }
}

// Spaces and tabs separate words. Double quotes group text and vanish, joining with the text
// beside them, and an unclosed quote runs to the end. Backslashes are literal except before a
// quote. There, the rows show that a pair yields one backslash and leaves the quote active, while
// one or three make the quote literal.
TEST(SplitWindowsCommandLine, Cases)
{
    struct Case {
        int line;
        const char* text;
        Entries words;
    } cases[] = {
        {__LINE__, "", {}},
        {__LINE__, "  \t ", {}},
        {__LINE__, "a b\tc", {"a", "b", "c"}},
        {__LINE__, "  a   b  ", {"a", "b"}},
        {__LINE__, "\"a b\" c", {"a b", "c"}},
        {__LINE__, "x\"a b\"y", {"xa by"}},
        {__LINE__, "\"\"", {""}},
        {__LINE__, "\"unclosed quote", {"unclosed quote"}},
        {__LINE__, "a\\\"b", {"a\"b"}},                         // \" : literal quote
        {__LINE__, "a\\\\\"b c\"", {"a\\b c"}},                 // \\" : one backslash, quote groups
        {__LINE__, "a\\\\\\\"b", {"a\\\"b"}},                   // \\\" : backslash and literal quote
        {__LINE__, "c:\\dir\\ x\\\\", {"c:\\dir\\", "x\\\\"}},  // plain backslashes stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitWindowsCommandLine(c.text), c.words) << c.line << ": " << c.text;
}

// An IPv6 server name and client go in brackets, the client's port after
// them; the address the request came in at stands alone. A client a trusted
// proxy named has no port.
TEST_F(CgiLaunch, Ipv6AddressesAreWrittenAsProgramsReadThem)
{
    Prepare("GET /scripts/show.cgi HTTP/1.1", {}, FolderKind::Scripts, "/srv/www/Scripts/show.cgi");
    // The binding address is given already bracketed and reaches SERVER_NAME as written, while
    // SERVER_ADDR takes serverAddress bare.
    document.bindingIp = "[2001:db8::1]";
    request.serverAddress = "2001:db8::1";
    // The client's address gets brackets so that the port after it reads apart from the address's
    // own colons.
    request.remoteAddress = "2001:db8::17";
    const Entries environment = Environment();
    for (const char* entry :
         {"SERVER_NAME=[2001:db8::1]", "SERVER_ADDR=2001:db8::1", "REMOTE_ADDR=[2001:db8::17]:51234"})
        EXPECT_NE(std::find(environment.begin(), environment.end(), entry), environment.end()) << entry;
    // A port of 0 drops both the port and the brackets from REMOTE_ADDR.
    request.remotePort = 0;
    const Entries forwarded = Environment();
    EXPECT_NE(std::find(forwarded.begin(), forwarded.end(), "REMOTE_ADDR=2001:db8::17"), forwarded.end());
}
