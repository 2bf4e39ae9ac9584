// A TLS client connection for the end-to-end tests, on OpenSSL: it verifies
// the server's certificate against a given file and speaks HTTP/1.1.
#pragma once

#include "tests/e2e/harness.h"

#include <openssl/ssl.h>

#include <memory>

namespace e2e {

// A TLS connection to 127.0.0.1, its handshake done in the constructor;
// closed (without a close_notify) when the object goes.
class TlsConnection : public ClientStream {
public:
    TlsConnection(uint16_t port, const std::string& trustedCertificate);
    ~TlsConnection() override;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // Whether the handshake succeeded with the certificate trusted.
    bool established() const { return established_; }
    void Send(std::string_view bytes);
    // Makes the close send a reset instead of an orderly end.
    void ResetOnClose();

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline) override;
    // Waits until the socket is ready for what OpenSSL asked for after
    // `result`: false on a failure, a close or the deadline.
    bool Retry(int result, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_{nullptr, SSL_CTX_free};
    std::unique_ptr<SSL, decltype(&SSL_free)> session_{nullptr, SSL_free};
    bool established_ = false;
};

}  // namespace e2e
