/*
 * Tests SendOverSmtp against ScriptedSmtpServer, a one-connection SMTP server on a loopback port
 * that runs Serve on its own thread. The server records the MAIL FROM and RCPT TO lines in
 * envelope and the lines of the DATA part in data. It answers MAIL FROM with whatever reply the
 * test chose. Tests read those strings after SendOverSmtp returns, and the destructor waits for
 * Serve to end. Other tests cover a refused connection, a recipient that tries header injection,
 * and settings that were never filled in.
 */
#include "lanterne/smtp_session.h"

#include "support/unique_fd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

namespace {

// One SMTP conversation on a loopback port, answering MAIL FROM with
// `mailFromReply`; keeps the DATA it receives.
class ScriptedSmtpServer {
public:
    // Binding to port 0 lets the system choose a free port, which getsockname reads back. The
    // thread starts last so that Serve sees a listening socket.
    explicit ScriptedSmtpServer(std::string mailFromReply) : mailFromReply_(std::move(mailFromReply))
    {
        listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_.get(), 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // join waits for Serve, which ends on QUIT or when the client closes the connection.
    ~ScriptedSmtpServer() { thread_.join(); }

    // Set once by the constructor before the thread starts.
    uint16_t port = 0;
    // The DATA lines with CR LF put back; dot-stuffing is left as received.
    std::string data;
    // The MAIL FROM and RCPT TO lines, each ended by LF.
    std::string envelope;

private:
    void Serve()
    {
        // Only one connection is accepted; Serve returns when it ends.
        UniqueFd client(::accept(listener_.get(), nullptr, nullptr));
        Say(client, "220 fake ESMTP");
        bool inData = false;
        std::string line;
        // Outside DATA, commands are matched by prefix. Inside DATA, every line is kept until the
        // single-dot line that ends the message.
        while (ReadLine(client, line)) {
            if (inData) {
                if (line == ".") {
                    inData = false;
                    // The client reports this reply as its answer on success, which the delivery
                    // test expects word for word.
                    Say(client, "250 2.0.0 queued as 42");
                } else {
                    data += line + "\r\n";
                }
            } else if (line.starts_with("EHLO") || line.starts_with("HELO")) {
                Say(client, "250 fake");
            } else if (line.starts_with("MAIL FROM")) {
                envelope += line + "\n";
                Say(client, mailFromReply_);
            } else if (line.starts_with("RCPT TO")) {
                envelope += line + "\n";
                Say(client, "250 ok");
            } else if (line == "DATA") {
                inData = true;
                Say(client, "354 go on");
            } else if (line == "QUIT") {
                Say(client, "221 bye");
                return;
            } else {
                // Any command not handled above gets 502.
                Say(client, "502 no");
            }
        }
    }
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE in the test process;
    // send failures are ignored.
    static void Say(const UniqueFd& fd, const std::string& text)
    {
        std::string line = text + "\r\n";
        (void)!::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL);
    }
    // Reads one byte at a time so nothing past the line end is consumed, and drops a CR before the
    // LF. It gives false on close or error, so a last line without LF is not returned.
    static bool ReadLine(const UniqueFd& fd, std::string& line)
    {
        line.clear();
        char c;
        while (::recv(fd.get(), &c, 1, 0) == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            line += c;
        }
        return false;
    }

    std::string mailFromReply_;
    UniqueFd listener_;
    std::thread thread_;
};

// Plain SMTP to loopback with no user name; the tests pass an empty password alongside it.
SmtpSettings LocalSettings(uint16_t port)
{
    SmtpSettings smtp;
    smtp.server = "127.0.0.1";
    smtp.port = port;
    smtp.from = "me@home.example";
    return smtp;
}

// The probe socket closes on return, leaving a port with no listener, so a connect there is
// refused unless something else binds it meanwhile.
uint16_t ClosedPort()
{
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);  // bound but not listening: refused
}

// Never set, so every send runs to its own end.
const std::atomic<bool> kNotCancelled{false};

}  // namespace

TEST(SmtpSession, DeliversOneWellFormedMessage)
{
    SendResult result;
    std::string data, envelope;
    {
        ScriptedSmtpServer server("250 ok");
        // The body's "." line checks that the client stuffs a lone dot, which would otherwise end
        // the DATA early.
        result = SendOverSmtp(LocalSettings(server.port), "", {"ann@x.org", "Moved", "Hello Ann,\n\n.\nbye"},
                              kNotCancelled);
        // The server thread ends with the connection, which curl closes on cleanup.
        data = std::move(server.data);
        envelope = std::move(server.envelope);
    }
    // On success the answer is the server's final reply to the message.
    ASSERT_TRUE(result.ok) << result.answer;
    EXPECT_EQ(result.answer, "250 2.0.0 queued as 42");
    EXPECT_NE(envelope.find("MAIL FROM:<me@home.example>"), std::string::npos);
    EXPECT_NE(envelope.find("RCPT TO:<ann@x.org>"), std::string::npos);
    EXPECT_NE(data.find("\r\nTo: ann@x.org\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("\r\nSubject: Moved\r\n"), std::string::npos);
    // A lone "." line is stuffed on the wire, so it arrives as ".." here.
    EXPECT_NE(data.find("\r\n\r\nHello Ann,\r\n\r\n..\r\nbye\r\n"), std::string::npos) << data;
}

TEST(SmtpSession, RefusedSenderReportsTheServersAnswer)
{
    ScriptedSmtpServer server("550 5.7.1 sender refused");
    // The send fails at MAIL FROM, and the answer must carry the server's text.
    SendResult result = SendOverSmtp(LocalSettings(server.port), "", {"ann@x.org", "s", "b"}, kNotCancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.answer.find("550 5.7.1 sender refused"), std::string::npos) << result.answer;
}

TEST(SmtpSession, ServerDownAndBadInputFailWithAReason)
{
    // Nothing listens on the port, so the connection is refused and the answer must still explain
    // why.
    SendResult down = SendOverSmtp(LocalSettings(ClosedPort()), "", {"ann@x.org", "s", "b"}, kNotCancelled);
    EXPECT_FALSE(down.ok);
    EXPECT_FALSE(down.answer.empty());

    // The failure text must hold no LF, whatever line breaks the refused recipient contained.
    SendResult injected = SendOverSmtp(LocalSettings(ClosedPort()), "", {"ann@x.org\r\nBcc: all@x.org", "s", "b"},
                                       kNotCancelled);
    EXPECT_FALSE(injected.ok);
    EXPECT_EQ(injected.answer.find('\n'), std::string::npos);

    // Default settings have no server, so the answer must start with the not-set-up text.
    SmtpSettings unset;
    SendResult notSetUp = SendOverSmtp(unset, "", {"ann@x.org", "s", "b"}, kNotCancelled);
    EXPECT_FALSE(notSetUp.ok);
    EXPECT_TRUE(notSetUp.answer.starts_with("The mail server is not set up")) << notSetUp.answer;
}
