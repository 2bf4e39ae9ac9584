// The server side of TLS: one context holds the certificate, the key and
// the protocol settings that every connection's session starts from.
//
// TLS 1.2 and 1.3 only; for TLS 1.2 only ECDHE key exchange with AES-GCM
// or ChaCha20-Poly1305, for TLS 1.3 OpenSSL's default suites. ALPN picks
// "http/1.1" (a client that offers only other protocols is refused, as
// RFC 7301 section 3.2 asks). Sessions resume from the server's cache and
// from tickets. No compression, no renegotiation.
#pragma once

#include "support/tls/openssl_handles.h"
#include "support/tls/tls_credentials.h"

#include <ctime>
#include <optional>
#include <string>

class TlsServerContext {
public:
    // Reads the files and builds the context; nothing, with a one-line
    // reason naming the file, when they cannot be used at `now`.
    static std::optional<TlsServerContext> Load(const TlsFiles& files, time_t now, std::string& error);

    // Sessions take their own reference: a context replaced while they run
    // lives on until the last of them ends.
    SSL_CTX* get() const { return context_.get(); }
    // The SHA-256 fingerprint of the server's certificate ("AB:CD:...").
    const std::string& fingerprint() const { return fingerprint_; }
    time_t notAfter() const { return notAfter_; }

private:
    TlsServerContext(UniqueSslCtx context, std::string fingerprint, time_t notAfter);

    UniqueSslCtx context_;
    std::string fingerprint_;
    time_t notAfter_ = 0;
};
