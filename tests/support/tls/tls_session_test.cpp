// A server session against an in-process OpenSSL client over a socketpair:
// the protocols and suites it agrees to, ALPN, resumption, data both ways
// through full socket buffers, close_notify, and what it makes of clients
// that do not speak TLS.
#include "support/tls/tls_session.h"

#include "tests/support/tls/tls_test_support.h"

#include <signal.h>
#include <unistd.h>

using namespace tls_testing;
using testing_support::TempFolder;

namespace {

class TlsSessionTest : public ::testing::Test {
protected:
    TlsSessionTest() : pair_(MakePair()), context_(LoadContext(WritePair(folder_, pair_)))
    {
        oldPipe_ = ::signal(SIGPIPE, SIG_IGN);
    }
    ~TlsSessionTest() override { ::signal(SIGPIPE, oldPipe_); }

    TlsSession ServerFor(const TlsTestClient& client) const
    {
        std::optional<TlsSession> session = TlsSession::OverSocket(context_, client.serverFd());
        if (!session)
            throw std::runtime_error("no session");
        return std::move(*session);
    }

    ClientOptions Trusting(ClientOptions options) const
    {
        options.trustedPem = pair_.certificate;
        return options;
    }

    TempFolder folder_;
    PemPair pair_;
    TlsServerContext context_;
    sighandler_t oldPipe_;
};

struct HandshakeCase {
    const char* description;
    ClientOptions client;
    TlsStatus server;  // how the server's handshake ends
    const char* protocol = "";
    const char* cipher = "";
    const char* alpn = "";
};

const HandshakeCase kHandshakes[] = {
    {"TLS 1.3 offering h2 and http/1.1",
     {.alpn = {"h2", "http/1.1"}},
     TlsStatus::Done,
     "TLSv1.3",
     "TLS_AES_256_GCM_SHA384",
     "http/1.1"},
    {"TLS 1.2",
     {.maxVersion = TLS1_2_VERSION},
     TlsStatus::Done,
     "TLSv1.2",
     "ECDHE-ECDSA-AES128-GCM-SHA256",
     "http/1.1"},
    {"TLS 1.2 with ChaCha20 only",
     {.maxVersion = TLS1_2_VERSION, .tls12Ciphers = "ECDHE-ECDSA-CHACHA20-POLY1305"},
     TlsStatus::Done,
     "TLSv1.2",
     "ECDHE-ECDSA-CHACHA20-POLY1305",
     "http/1.1"},
    {"no ALPN", {.alpn = {}}, TlsStatus::Done, "TLSv1.3", "TLS_AES_256_GCM_SHA384", ""},
    {"TLS 1.1 refused", {.minVersion = TLS1_1_VERSION, .maxVersion = TLS1_1_VERSION}, TlsStatus::Error},
    {"TLS 1.0 refused", {.minVersion = TLS1_VERSION, .maxVersion = TLS1_VERSION}, TlsStatus::Error},
    {"TLS 1.2 CBC suites refused",
     {.maxVersion = TLS1_2_VERSION, .tls12Ciphers = "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384"},
     TlsStatus::Error},
    {"only h2 offered", {.alpn = {"h2"}}, TlsStatus::Error},
};

}  // namespace

TEST_F(TlsSessionTest, ProtocolsSuitesAndAlpnAgreed)
{
    for (const HandshakeCase& test : kHandshakes) {
        SCOPED_TRACE(test.description);
        TlsTestClient client(Trusting(test.client));
        TlsSession server = ServerFor(client);
        HandshakeOutcome outcome = RunHandshake(server, client);
        EXPECT_EQ(outcome.server, test.server) << server.failure();
        EXPECT_EQ(outcome.clientFinished, test.server == TlsStatus::Done);
        if (test.server != TlsStatus::Done)
            continue;
        EXPECT_EQ(server.protocol(), test.protocol);
        EXPECT_EQ(server.cipher(), test.cipher);
        EXPECT_EQ(server.alpn(), test.alpn);
        EXPECT_FALSE(server.resumed());
    }
}

TEST_F(TlsSessionTest, SessionsResume)
{
    struct Case {
        const char* description;
        ClientOptions client;
    };
    const Case cases[] = {
        {"TLS 1.3 ticket", {}},
        {"TLS 1.2 ticket", {.maxVersion = TLS1_2_VERSION}},
        {"TLS 1.2 session cache", {.maxVersion = TLS1_2_VERSION, .tickets = false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        TlsTestClient first(Trusting(test.client));
        TlsSession firstServer = ServerFor(first);
        ASSERT_EQ(RunHandshake(firstServer, first).server, TlsStatus::Done);
        std::string ignored;
        ASSERT_TRUE(first.Receive(ignored));  // takes in the tickets TLS 1.3 sends after the handshake
        SSL_SESSION* session = SSL_get1_session(first.ssl());
        ASSERT_TRUE(session);

        ClientOptions again = Trusting(test.client);
        again.resume = session;
        TlsTestClient second(again);
        TlsSession secondServer = ServerFor(second);
        EXPECT_EQ(RunHandshake(secondServer, second).server, TlsStatus::Done);
        EXPECT_TRUE(secondServer.resumed());
        EXPECT_EQ(SSL_session_reused(second.ssl()), 1);
        SSL_SESSION_free(session);
    }
}

// A request in, an answer larger than the socket buffers out (the server
// meets WantWrite and goes on where it stopped), then each side's
// close_notify reaches the other.
TEST_F(TlsSessionTest, DataBothWaysThenCloseNotify)
{
    TlsTestClient client(Trusting({}));
    TlsSession server = ServerFor(client);
    ASSERT_EQ(RunHandshake(server, client).server, TlsStatus::Done);

    const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_TRUE(client.Send(request));
    std::string received;
    char buffer[100];
    for (TlsTransfer got = server.Read(buffer); got.status == TlsStatus::Done; got = server.Read(buffer)) {
        EXPECT_GT(got.bytes, 0u);
        received.append(buffer, got.bytes);
    }
    EXPECT_EQ(received, request);
    EXPECT_FALSE(server.HasBufferedData());

    std::string answer(1 << 20, '\0');
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<char>('a' + i % 23);
    std::string arrived;
    size_t sent = 0;
    bool metFullBuffer = false;
    for (int turn = 0; turn < 10000 && sent < answer.size(); ++turn) {
        TlsTransfer put{TlsStatus::Done};
        while (sent < answer.size() && put.status == TlsStatus::Done) {
            put = server.Write(std::string_view(answer).substr(sent));
            sent += put.bytes;
        }
        if (put.status == TlsStatus::WantWrite)
            metFullBuffer = true;
        else if (put.status != TlsStatus::Done)
            FAIL() << StatusName(put.status) << " " << server.failure();
        ASSERT_TRUE(client.Receive(arrived));
    }
    EXPECT_TRUE(metFullBuffer);
    ASSERT_EQ(server.Shutdown(), TlsStatus::Done);
    EXPECT_FALSE(client.Receive(arrived));  // the server's close_notify
    EXPECT_EQ(SSL_get_error(client.ssl(), 0), SSL_ERROR_ZERO_RETURN);
    EXPECT_TRUE(arrived == answer) << arrived.size() << " bytes arrived";

    SSL_shutdown(client.ssl());
    EXPECT_EQ(server.Read(buffer).status, TlsStatus::Closed);
}

// What reaches the TLS port in place of a ClientHello, then the end of the
// stream.
TEST_F(TlsSessionTest, ClientsThatDoNotSpeakTls)
{
    struct Case {
        const char* description;
        std::string bytes;
        TlsStatus server;
    };
    const Case cases[] = {
        {"GET", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", TlsStatus::PlainHttp},
        {"HEAD", "HEAD / HTTP/1.0\r\n\r\n", TlsStatus::PlainHttp},
        {"POST", "POST /form HTTP/1.1\r\nContent-Length: 0\r\n\r\n", TlsStatus::PlainHttp},
        {"PUT", "PUT /file HTTP/1.1\r\n\r\n", TlsStatus::PlainHttp},
        {"CONNECT", "CONNECT localhost:443 HTTP/1.1\r\n\r\n", TlsStatus::PlainHttp},
        {"a method OpenSSL does not know", "OPTIONS * HTTP/1.1\r\n\r\n", TlsStatus::Error},
        {"binary garbage", std::string("\x00\x01\x02\x03\xff\xfe\xfd\xfc", 8), TlsStatus::Error},
        {"a record longer than TLS allows", std::string("\x16\x03\x01\xff\xff", 5) + std::string(64, 'x'),
         TlsStatus::Error},
        {"SSL 2 hello", std::string("\x80\x2e\x01\x00\x02\x00\x15\x00\x00\x00\x10", 11) + std::string(37, '\x01'),
         TlsStatus::Error},
        {"nothing", "", TlsStatus::Closed},
        {"half a record header", "GE", TlsStatus::Closed},
        {"a record cut short", std::string("\x16\x03\x01\x00\x40\x01\x00", 7), TlsStatus::Closed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        TlsTestClient client({});
        TlsSession server = ServerFor(client);
        ASSERT_EQ(::write(client.clientFd(), test.bytes.data(), test.bytes.size()), ssize_t(test.bytes.size()));
        ::shutdown(client.clientFd(), SHUT_WR);
        TlsStatus status = server.Handshake();
        for (int turn = 0; turn < 10 && status == TlsStatus::WantRead; ++turn)
            status = server.Handshake();
        EXPECT_EQ(status, test.server) << server.failure();
        // Nothing goes back after a failure, and the session stays failed.
        EXPECT_EQ(server.Shutdown(), TlsStatus::Done);
        if (test.server != TlsStatus::Closed) {
            EXPECT_EQ(server.Handshake(), TlsStatus::Error);
        }
    }
}

TEST_F(TlsSessionTest, NothingSentYetIsAWaitForReading)
{
    TlsTestClient client({});
    TlsSession server = ServerFor(client);
    EXPECT_EQ(server.Handshake(), TlsStatus::WantRead);
    char buffer[16];
    EXPECT_EQ(server.Read(buffer).status, TlsStatus::WantRead);
}

// A TLS 1.2 client that asks to renegotiate is refused and its session
// ends; the server never runs a second handshake.
TEST_F(TlsSessionTest, RenegotiationIsRefused)
{
    TlsTestClient client(Trusting({.maxVersion = TLS1_2_VERSION}));
    TlsSession server = ServerFor(client);
    ASSERT_EQ(RunHandshake(server, client).server, TlsStatus::Done);
    ASSERT_EQ(SSL_renegotiate(client.ssl()), 1);

    char buffer[64];
    TlsStatus serverStatus = TlsStatus::WantRead;
    int clientResult = -1;
    for (int turn = 0; turn < 10 && serverStatus == TlsStatus::WantRead; ++turn) {
        clientResult = SSL_do_handshake(client.ssl());
        serverStatus = server.Read(buffer).status;
    }
    EXPECT_NE(clientResult, 1);
    EXPECT_EQ(SSL_get_error(client.ssl(), clientResult), SSL_ERROR_SSL);
    EXPECT_EQ(serverStatus, TlsStatus::Error);
}
