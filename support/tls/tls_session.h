// One connection's TLS session, stepped by the event loop over a
// non-blocking socket: every call does what it can without waiting and
// says what it needs next, so that the caller sets its epoll interest from
// the answer. Nothing blocks and nothing throws.
//
// After a readable event, Read until it answers WantRead: records OpenSSL
// has already taken off the socket raise no further event (a caller that
// stops early, its buffer full, comes back while HasBufferedData()).
// A Write that answered WantRead or WantWrite is repeated with the same
// bytes (they may have moved in memory) once the socket is ready.
// The socket is the caller's: it closes it after the session is done.
// Writes to it go through write(2), so the process ignores SIGPIPE (the
// server does) or a peer that is gone ends it.
#pragma once

#include "support/tls/openssl_handles.h"
#include "support/tls/tls_server_context.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class TlsStatus {
    Done,       // the step is complete
    WantRead,   // call again when the socket is readable
    WantWrite,  // call again when the socket is writable
    Closed,     // the peer ended the session; nothing more comes
    Error,      // a protocol or socket failure: close the socket
    PlainHttp,  // during the handshake: the client spoke plain HTTP (GET, HEAD,
                // POST, PUT or CONNECT); the socket is fit for a plain 400 answer
};

struct TlsTransfer {
    TlsStatus status = TlsStatus::Error;
    size_t bytes = 0;  // moved by a Done step
};

class TlsSession {
public:
    // Server side over a connected non-blocking socket.
    static std::optional<TlsSession> OverSocket(const TlsServerContext& context, int fd);
    // Server side over memory: the session reads what is put into `input`
    // and writes into `output`.
    static std::optional<TlsSession> OverMemory(const TlsServerContext& context, UniqueBio input, UniqueBio output);

    TlsStatus Handshake();
    // Done with at least one byte, never Done with none (for a non-empty span).
    TlsTransfer Read(std::span<char> into);
    // Done with the bytes taken, at most one record's worth per call.
    TlsTransfer Write(std::string_view data);
    // Sends close_notify without waiting for the peer's. Done at once after a
    // failure or before the handshake ended: there is nothing to tell then.
    TlsStatus Shutdown();

    bool HasBufferedData() const;
    bool resumed() const;
    std::string_view protocol() const;  // "TLSv1.3", "TLSv1.2"
    std::string_view cipher() const;
    std::string_view alpn() const;  // "http/1.1", or empty when the client asked for none
    // Why the last step ended in Error or PlainHttp, for the log.
    const std::string& failure() const { return failure_; }

private:
    explicit TlsSession(UniqueSsl ssl) : ssl_(std::move(ssl)) {}
    static std::optional<TlsSession> Start(UniqueSsl ssl);
    TlsStatus StatusAfterFailure(int savedErrno);

    UniqueSsl ssl_;
    bool failed_ = false;
    std::string failure_;
};
