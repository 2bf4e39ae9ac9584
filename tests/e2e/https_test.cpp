// HTTPS served by the real server beside plain HTTP, spoken to by real
// clients: curl over one kept connection, openssl s_client for the protocol
// versions, plain HTTP sent to the HTTPS port, programs told the scheme,
// certificates that cannot be used, and a certificate renewed while the
// server runs.
#include "tests/e2e/harness.h"
#include "tests/e2e/tls_connection.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <filesystem>
#include <regex>
#include <thread>

using namespace e2e;
using testing_support::WaitFor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Environment()
{
    return EnvironmentWithout({"KX_HOME", "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
}

// The fingerprint of a PEM certificate as openssl prints it: "AA:BB:...".
std::string OpenSslFingerprint(const std::string& certificate)
{
    ProgramRun run = RunProgram({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", certificate},
                                Environment());
    size_t equals = run.out.find('=');
    if (run.exitStatus != 0 || equals == std::string::npos)
        return "";
    std::string fingerprint = run.out.substr(equals + 1);
    while (!fingerprint.empty() && (fingerprint.back() == '\n' || fingerprint.back() == '\r'))
        fingerprint.pop_back();
    return fingerprint;
}

// A certificate for 127.0.0.1 and its key, made by openssl into `folder`.
void MakeCertificate(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    ProgramRun run = RunProgram(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "30",
         "-subj", "/CN=" + name, "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
         (folder / (name + ".key")).string(), "-out", (folder / (name + ".pem")).string()},
        Environment());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
}

// The fingerprint of the certificate the server at `port` offers now.
std::string OfferedFingerprint(uint16_t port)
{
    ProgramRun run = RunProgram({"sh", "-c",
                                 "openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                                     " </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256"},
                                Environment());
    size_t equals = run.out.find('=');
    return equals == std::string::npos ? "" : run.out.substr(equals + 1, run.out.find('\n') - equals - 1);
}

class Https : public ::testing::Test {
protected:
    Https()
    {
        profile.SetDword("HttpsPort", httpsPort);
        profile.WriteFile("www/small.txt", "hello over TLS\n");
        profile.WriteFile("www/big.bin", big);
    }

    std::string certificate() const { return profile.home() + "/data/WebServer/Https Certificate.pem"; }
    std::string url(std::string_view path) const
    {
        return "https://127.0.0.1:" + std::to_string(httpsPort) + std::string(path);
    }
    ProgramRun Curl(std::vector<std::string> arguments) const
    {
        std::vector<std::string> argv{"curl", "--silent", "--show-error", "--http1.1", "--cacert", certificate()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, Environment());
    }

    Profile profile;
    uint16_t httpsPort = FreeLoopbackPort();
    // Several TLS records, and more than the socket takes at once.
    std::string big = RandomBytes(3 * 1024 * 1024 + 17, 5);
};

}  // namespace

// The certificate made for the server verifies for 127.0.0.1, its
// fingerprint is the one printed, and one connection carries several
// requests, a big file among them, byte for byte.
TEST_F(Https, SelfSignedCertificateServesSeveralRequestsOnOneConnection)
{
    Server server(profile);
    const std::string https = "https://127.0.0.1:" + std::to_string(httpsPort) + "/";
    ASSERT_TRUE(WaitFor([&] { return Contains(server.Stderr(), "Certificate fingerprint (SHA-256): "); }))
        << server.Stderr();
    EXPECT_TRUE(Contains(server.Stderr(), "Listening at " + https + "\n")) << server.Stderr();
    EXPECT_TRUE(Contains(server.Stderr(), "Listening at http://127.0.0.1:" + std::to_string(server.port())))
        << server.Stderr();
    const std::string fingerprint = OpenSslFingerprint(certificate());
    ASSERT_FALSE(fingerprint.empty());
    EXPECT_TRUE(Contains(server.Stderr(), "Certificate fingerprint (SHA-256): " + fingerprint + "\n"))
        << server.Stderr();
    EXPECT_EQ(fs::status(profile.home() + "/data/WebServer/Https Key.pem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const std::string bigCopy = profile.home() + "/big.copy";
    // curl gives the first --output to the first URL.
    ProgramRun run = Curl({"--write-out", "%{num_connects} %{http_code} %{scheme}\n", "--output", bigCopy,
                           url("/big.bin"), url("/small.txt"), url("/small.txt")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "1 200 HTTPS\nhello over TLS\n0 200 HTTPS\nhello over TLS\n0 200 HTTPS\n");
    EXPECT_TRUE(ReadWholeFile(bigCopy) == big);

    // Plain HTTP still serves.
    EXPECT_EQ(Exchange(server.port(), Get("/small.txt")).body, "hello over TLS\n");
}

// The server ends the session before the connection (close_notify), so that
// the client can tell a whole answer from one cut short: after an answer
// the client asked to close with, and on a kept connection left idle.
TEST_F(Https, ClosingTellsTheClientTheSessionEnds)
{
    profile.SetDword("KeepAliveTimeout", 1);
    Server server(profile);
    ProgramRun closed = Curl({"--verbose", "--header", "Connection: close", url("/small.txt")});
    EXPECT_EQ(closed.out, "hello over TLS\n");
    EXPECT_TRUE(Contains(closed.err, "(IN), TLS alert, close notify")) << closed.err;

    ProgramRun idle = RunProgram({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(httpsPort),
                                  "-ign_eof", "-state", "-CAfile", certificate()},
                                 Environment(), Get("/small.txt"), 30s);
    EXPECT_TRUE(Contains(idle.out, "hello over TLS")) << idle.out;
    EXPECT_TRUE(Contains(idle.err + idle.out, "SSL3 alert read:warning:close notify")) << idle.err;
}

// The first run shows the home page on HTTPS when it is on.
TEST_F(Https, FirstRunHomePageIsOnHttps)
{
    profile.SetFirstRun();
    Server server(profile);
    EXPECT_TRUE(WaitFor([&] { return Contains(server.Stderr(), "Home page: "); })) << server.Stderr();
    EXPECT_TRUE(Contains(server.Stderr(), "Home page: " + url("/") + "\n")) << server.Stderr();
}

// --https-port and the certificate options serve one run; the settings file
// keeps its own values.
TEST_F(Https, CommandLineServesHttpsForOneRun)
{
    const fs::path own = fs::path(profile.home()) / "own";
    MakeCertificate(own, "given");
    profile.SetDword("HttpsPort", 0);
    const uint16_t port = FreeLoopbackPort();
    Server server(profile, Server::Wait::UntilListening, {},
                  {"--https-port", std::to_string(port), "--tls-certificate", (own / "given.pem").string(), "--tls-key",
                   (own / "given.key").string()});
    EXPECT_TRUE(Contains(server.Stderr(), "Listening at https://127.0.0.1:" + std::to_string(port) + "/"))
        << server.Stderr();
    EXPECT_EQ(OfferedFingerprint(port), OpenSslFingerprint((own / "given.pem").string()));
    const std::string settings = profile.ReadRegistry();
    EXPECT_TRUE(Contains(settings, "\"HttpsPort\"=dword:00000000")) << settings;
    EXPECT_FALSE(Contains(settings, "given.pem")) << settings;
}

TEST_F(Https, OnlyTls12AndTls13AreSpoken)
{
    Server server(profile);
    struct Case {
        int line;
        const char* version;
        bool accepted;
    } cases[] = {
        // The client's security level lowered so that it offers TLS 1.1 at all.
        {__LINE__, "-tls1_3", true},
        {__LINE__, "-tls1_2", true},
        {__LINE__, "-tls1_1", false},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunProgram(
            {"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(httpsPort), c.version, "-CAfile",
             certificate(), "-verify_return_error", "-alpn", "http/1.1", "-cipher", "DEFAULT@SECLEVEL=0"},
            Environment(), "");
        EXPECT_EQ(run.exitStatus == 0, c.accepted) << c.line << "\n" << run.out << run.err;
        if (c.accepted)
            EXPECT_TRUE(Contains(run.out, "ALPN protocol: http/1.1")) << c.line << "\n" << run.out;
    }
}

// As nginx answers it: the client learns it spoke to the HTTPS port.
// Anything else that is not TLS is closed without a word; either way the
// server serves on.
TEST_F(Https, PlainHttpSentToTheHttpsPortIsAnswered400AndGarbageClosed)
{
    Server server(profile);
    Response response = Exchange(httpsPort, Get("/small.txt"));
    EXPECT_EQ(response.status, 400);
    EXPECT_TRUE(Contains(response.body, "The plain HTTP request was sent to HTTPS port")) << response.raw;
    EXPECT_TRUE(response.closedByServer);

    const std::string garbage[] = {
        RandomBytes(4096, 11),
        std::string("\x16\x03\x01\xff\xff", 5) + RandomBytes(2000, 12),  // a handshake record too long
        std::string("\x17\x03\x03\x00\x10", 5) + RandomBytes(16, 13),    // application data before any handshake
    };
    for (const std::string& bytes : garbage) {
        Connection connection(httpsPort);
        ASSERT_TRUE(connection.connected());
        connection.Send(bytes);
        const std::string answer = connection.ReadAll(15s);
        EXPECT_FALSE(Contains(answer, "HTTP/1.1")) << answer;
    }
    EXPECT_EQ(Curl({url("/small.txt")}).out, "hello over TLS\n");
    EXPECT_EQ(Exchange(server.port(), Get("/small.txt")).status, 200);
}

// A client that connects and never finishes its handshake is under the
// head's time limit, as a slow head is.
TEST_F(Https, StalledHandshakeIsClosedAtTheHeadTimeout)
{
    profile.SetDword("HeaderTimeout", 1);
    Server server(profile);
    Connection stalled(httpsPort);
    ASSERT_TRUE(stalled.connected());
    stalled.Send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));  // a ClientHello's first bytes
    EXPECT_EQ(stalled.ReadAll(15s), "");                                            // closed without a word
    EXPECT_EQ(Curl({url("/small.txt")}).out, "hello over TLS\n");
}

TEST_F(Https, ProgramsAreToldTheSchemeAndThePortTheRequestCameIn)
{
    profile.WriteFile("www/Scripts/env.cgi",
                      "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
                      "echo \"$HTTPS|$REQUEST_SCHEME|$SERVER_PORT\"\n");
    fs::permissions(profile.www() + "/Scripts/env.cgi", fs::perms(0755));
    profile.WriteFile("data/WebServer/Executables.txt", "true env.cgi\r\n");
    Server server(profile);
    EXPECT_EQ(Curl({url("/scripts/env.cgi")}).out, "on|https|" + std::to_string(httpsPort) + "\n");
    EXPECT_EQ(Exchange(server.port(), Get("/scripts/env.cgi")).body, "|http|" + std::to_string(server.port()) + "\n");
}

// Each problem is told naming the file, and plain HTTP serves on.
TEST_F(Https, CertificateThatCannotBeUsedIsToldAndPlainHttpServes)
{
    const fs::path own = fs::path(profile.home()) / "own";
    MakeCertificate(own, "one");
    MakeCertificate(own, "two");
    struct Case {
        int line;
        std::string certificate;
        std::string key;
        std::string told;
    } cases[] = {
        {__LINE__, (own / "missing.pem").string(), "", (own / "missing.pem").string()},
        {__LINE__, (own / "one.pem").string(), (own / "two.key").string(), "two.key"},
        {__LINE__, "", (own / "one.key").string(), "\"TlsCertificate\" is empty"},
    };
    for (const Case& c : cases) {
        profile.SetString("TlsCertificate", c.certificate);
        profile.SetString("TlsPrivateKey", c.key);
        Server server(profile);
        EXPECT_TRUE(WaitFor([&] { return Contains(server.Stderr(), "HTTPS is not served: "); })) << c.line << "\n"
                                                                                                 << server.Stderr();
        EXPECT_TRUE(Contains(server.Stderr(), c.told)) << c.line << "\n" << server.Stderr();
        EXPECT_FALSE(Contains(server.Stderr(), "Listening at https://")) << c.line;
        EXPECT_EQ(Exchange(server.port(), Get("/small.txt")).status, 200) << c.line;
        EXPECT_FALSE(Connection(httpsPort).connected()) << c.line;
    }
}

// A renewal written over the files by another program is served without a
// restart.
TEST_F(Https, RenewedCertificateIsTakenUpWhileRunning)
{
    const fs::path own = fs::path(profile.home()) / "own";
    MakeCertificate(own, "old");
    MakeCertificate(own, "new");
    const fs::path certificate = own / "served.pem";
    const fs::path key = own / "served.key";
    fs::copy_file(own / "old.pem", certificate);
    fs::copy_file(own / "old.key", key);
    profile.SetString("TlsCertificate", certificate.string());
    profile.SetString("TlsPrivateKey", key.string());
    Server server(profile);
    const std::string before = OpenSslFingerprint((own / "old.pem").string());
    const std::string after = OpenSslFingerprint((own / "new.pem").string());
    ASSERT_EQ(OfferedFingerprint(httpsPort), before);

    // As certbot does: the new files renamed over the old ones.
    fs::copy_file(own / "new.key", own / "next.key");
    fs::copy_file(own / "new.pem", own / "next.pem");
    fs::rename(own / "next.key", key);
    fs::rename(own / "next.pem", certificate);
    bool renewed = false;
    for (auto deadline = std::chrono::steady_clock::now() + 15s;
         !renewed && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
        renewed = OfferedFingerprint(httpsPort) == after;
    EXPECT_TRUE(renewed) << server.Stderr();
    EXPECT_FALSE(Contains(server.Stderr(), "error")) << server.Stderr();
}

// Answers made while they are sent (a compressed page, a folder's archive)
// go through the session like any other: plain bytes on a TLS connection
// would end it.
TEST_F(Https, AnswersMadeWhileSentGoThroughTheSession)
{
    std::string page;
    for (int line = 0; line < 2000; ++line)
        page += "<p>line " + std::to_string(line) + " of a page worth compressing</p>\n";
    profile.WriteFile("www/Share/page.html", page);
    profile.WriteFile("www/Share/inside/note.txt", "kept in the archive\n");
    Server server(profile);
    ASSERT_TRUE(WaitFor([&] { return Contains(server.Stderr(), "Listening at https://"); })) << server.Stderr();

    const std::string archive = profile.home() + "/share.zip";
    // curl gives the first --output to the first URL.
    ProgramRun run = Curl({"--compressed", "--write-out", "%{num_connects} %{http_code}\n", "--output", archive,
                           url("/Share/?download=zip"), url("/Share/page.html")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "1 200\n" + page + "0 200\n");
    ProgramRun listed = RunProgram({"unzip", "-l", archive}, Environment());
    EXPECT_EQ(listed.exitStatus, 0) << listed.out << listed.err;
    EXPECT_TRUE(Contains(listed.out, "inside/note.txt")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "page.html")) << listed.out;
}

// Requests sent together arrive decrypted together: those after the first
// wait in the session, not on the socket, and are answered all the same, in
// order, from one record and from many.
TEST_F(Https, PipelinedRequestsAreAllAnsweredInOrder)
{
    profile.WriteFile("www/other.txt", "the other one\n");
    Server server(profile);
    ASSERT_TRUE(WaitFor([&] { return Contains(server.Stderr(), "Listening at https://"); })) << server.Stderr();
    // Padded, 90 requests (within the request limit) fill several records.
    const std::string padding = "X-Padding: " + std::string(400, 'p') + "\r\n";
    for (int count : {3, 90}) {
        TlsConnection client(httpsPort, certificate());
        ASSERT_TRUE(client.established());
        std::string requests;
        for (int i = 0; i < count; ++i)
            requests += Get(i % 2 ? "/other.txt" : "/small.txt", padding);
        client.Send(requests);
        for (int i = 0; i < count; ++i) {
            Response response = ParseResponse(client.ReadAnswer(20s));
            ASSERT_EQ(response.body, i % 2 ? "the other one\n" : "hello over TLS\n") << count << " " << i;
        }
    }
}
