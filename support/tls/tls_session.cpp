#include "support/tls/tls_session.h"

#include <openssl/err.h>

#include <cerrno>
#include <cstring>

std::optional<TlsSession> TlsSession::Start(UniqueSsl ssl)
{
    if (!ssl)
        return std::nullopt;
    SSL_set_accept_state(ssl.get());
    return TlsSession(std::move(ssl));
}

std::optional<TlsSession> TlsSession::OverSocket(const TlsServerContext& context, int fd)
{
    UniqueSsl ssl(SSL_new(context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1)
        return std::nullopt;
    return Start(std::move(ssl));
}

std::optional<TlsSession> TlsSession::OverMemory(const TlsServerContext& context, UniqueBio input, UniqueBio output)
{
    UniqueSsl ssl(SSL_new(context.get()));
    if (!ssl || !input || !output)
        return std::nullopt;
    SSL_set_bio(ssl.get(), input.release(), output.release());
    return Start(std::move(ssl));
}

TlsStatus TlsSession::StatusAfterFailure(int savedErrno)
{
    switch (SSL_get_error(ssl_.get(), 0)) {
    case SSL_ERROR_WANT_READ:
        return TlsStatus::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return TlsStatus::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return TlsStatus::Closed;
    case SSL_ERROR_SYSCALL:
        failed_ = true;
        failure_ = savedErrno != 0 ? std::strerror(savedErrno) : "the connection ended";
        return TlsStatus::Error;
    default: {
        failed_ = true;
        const unsigned long error = ERR_peek_last_error();
        const char* reason = ERR_reason_error_string(error);
        failure_ = reason ? reason : "TLS failure";
        // OpenSSL recognises these in the first bytes and sends no alert.
        const int code = ERR_GET_REASON(error);
        if (ERR_GET_LIB(error) == ERR_LIB_SSL && (code == SSL_R_HTTP_REQUEST || code == SSL_R_HTTPS_PROXY_REQUEST))
            return TlsStatus::PlainHttp;
        return TlsStatus::Error;
    }
    }
}

TlsStatus TlsSession::Handshake()
{
    if (failed_)
        return TlsStatus::Error;
    ERR_clear_error();
    errno = 0;
    if (SSL_do_handshake(ssl_.get()) == 1)
        return TlsStatus::Done;
    return StatusAfterFailure(errno);
}

TlsTransfer TlsSession::Read(std::span<char> into)
{
    if (failed_)
        return {TlsStatus::Error};
    if (into.empty())
        return {TlsStatus::Done};
    ERR_clear_error();
    errno = 0;
    size_t got = 0;
    if (SSL_read_ex(ssl_.get(), into.data(), into.size(), &got) == 1)
        return {TlsStatus::Done, got};
    return {StatusAfterFailure(errno)};
}

TlsTransfer TlsSession::Write(std::string_view data)
{
    if (failed_)
        return {TlsStatus::Error};
    if (data.empty())
        return {TlsStatus::Done};
    ERR_clear_error();
    errno = 0;
    size_t put = 0;
    if (SSL_write_ex(ssl_.get(), data.data(), data.size(), &put) == 1)
        return {TlsStatus::Done, put};
    return {StatusAfterFailure(errno)};
}

TlsStatus TlsSession::Shutdown()
{
    if (failed_ || !SSL_is_init_finished(ssl_.get()))
        return TlsStatus::Done;
    ERR_clear_error();
    errno = 0;
    const int result = SSL_shutdown(ssl_.get());
    if (result >= 0)
        return TlsStatus::Done;
    return StatusAfterFailure(errno);
}

bool TlsSession::HasBufferedData() const
{
    // Records read ahead but not yet decrypted count too.
    return SSL_has_pending(ssl_.get()) == 1;
}

bool TlsSession::resumed() const
{
    return SSL_session_reused(ssl_.get()) == 1;
}

std::string_view TlsSession::protocol() const
{
    return SSL_get_version(ssl_.get());
}

std::string_view TlsSession::cipher() const
{
    const char* name = SSL_get_cipher_name(ssl_.get());
    return name ? name : "";
}

std::string_view TlsSession::alpn() const
{
    const unsigned char* protocol = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(ssl_.get(), &protocol, &length);
    return protocol ? std::string_view(reinterpret_cast<const char*>(protocol), length) : std::string_view();
}
