#include "tests/e2e/tls_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

namespace e2e {

using namespace std::chrono_literals;

TlsConnection::TlsConnection(uint16_t port, const std::string& trustedCertificate)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves established_ false, so Send and ReadMore stay idle.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return;
    // Non-blocking from here, so that every step keeps to its deadline.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    context_.reset(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(context_.get(), trustedCertificate.c_str(), nullptr) != 1)
        return;
    session_.reset(SSL_new(context_.get()));
    SSL_set_fd(session_.get(), fd_);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session_.get()), "127.0.0.1");
    static const unsigned char kHttp11[] = "\x08http/1.1";
    // ALPN wire format puts each protocol name after its length byte; sizeof minus one leaves out
    // the literal's terminating NUL.
    SSL_set_alpn_protos(session_.get(), kHttp11, sizeof kHttp11 - 1);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int result = 0;
    while ((result = SSL_connect(session_.get())) != 1)
        if (!Retry(result, deadline))
            return;
    established_ = true;
}

TlsConnection::~TlsConnection()
{
    // The session is freed without SSL_shutdown, so no close_notify goes out, and it goes before
    // the descriptor it reads is closed.
    session_.reset();
    ::close(fd_);
}

void TlsConnection::Send(std::string_view bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (established_ && !bytes.empty()) {
        size_t written = 0;
        int result = SSL_write_ex(session_.get(), bytes.data(), bytes.size(), &written);
        if (result == 1)
            bytes.remove_prefix(written);
        else if (!Retry(result, deadline))
            return;
    }
}

void TlsConnection::ResetOnClose()
{
    // Linger is on with a zero timeout, so close drops unsent data and sends a reset.
    linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

bool TlsConnection::ReadMore(std::chrono::steady_clock::time_point deadline)
{
    if (!established_)
        return false;
    for (;;) {
        char chunk[65536];
        size_t got = 0;
        int result = SSL_read_ex(session_.get(), chunk, sizeof chunk, &got);
        if (result == 1) {
            pending_.append(chunk, got);
            return true;
        }
        if (!Retry(result, deadline)) {
            // A failure with time still left, as at end of stream, counts as a close by the
            // server; running out of time does not.
            closedByServer_ = std::chrono::steady_clock::now() < deadline;
            return false;
        }
    }
}

bool TlsConnection::Retry(int result, std::chrono::steady_clock::time_point deadline)
{
    const int error = SSL_get_error(session_.get(), result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        return false;
    // Truncated to whole milliseconds: with 0.4 ms left this gives 0, so Retry fails without
    // polling.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    // poll takes its timeout as int milliseconds, hence the clamp at INT_MAX.
    return left.count() > 0 && ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX))) > 0;
}

}  // namespace e2e
