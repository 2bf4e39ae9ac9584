#include "support/tls/tls_server_context.h"

#include <openssl/err.h>

#include <cstring>
#include <string_view>

namespace {

// Forward secrecy and an AEAD cipher in every TLS 1.2 suite, in the order
// the server prefers them.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";
// Keys of at least 2048 bits (RSA) or 224 bits (elliptic curves), SHA-256
// signatures and up.
constexpr int kSecurityLevel = 2;

constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
// Names the sessions this server caches, so that none is taken for another
// program's.
constexpr unsigned char kSessionIdContext[] = "Kx_WebServer";
// Sessions remembered for TLS 1.2 clients without tickets: about a
// kilobyte each.
constexpr long kSessionCacheEntries = 4096;

int SelectHttp11(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* offered,
                 unsigned int offeredLength, void*)
{
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, outLength, kHttp11, sizeof kHttp11, offered, offeredLength) !=
        OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

std::string OpenSslReason()
{
    const char* reason = ERR_reason_error_string(ERR_peek_last_error());
    return reason ? reason : "unknown reason";
}

bool ApplyProtocolSettings(SSL_CTX* context)
{
    SSL_CTX_set_security_level(context, kSecurityLevel);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                     SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Writes return after each record, like send(2); a retried write may
    // come from a moved buffer; idle connections give their buffers back.
    SSL_CTX_set_mode(context,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    // A record's header and body in one read from the socket, not two.
    SSL_CTX_set_read_ahead(context, 1);
    SSL_CTX_set_alpn_select_cb(context, SelectHttp11, nullptr);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(context, kSessionCacheEntries);
    return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) == 1 &&
           SSL_CTX_set_cipher_list(context, kTls12Ciphers) == 1 && SSL_CTX_set1_groups_list(context, kGroups) == 1 &&
           SSL_CTX_set_session_id_context(context, kSessionIdContext, sizeof kSessionIdContext - 1) == 1;
}

bool UseCredentials(SSL_CTX* context, const TlsCredentials& credentials)
{
    if (SSL_CTX_use_certificate(context, credentials.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, credentials.privateKey.get()) != 1)
        return false;
    for (const UniqueX509& certificate : credentials.chain) {
        if (SSL_CTX_add1_chain_cert(context, certificate.get()) != 1)
            return false;
    }
    return true;
}

}  // namespace

TlsServerContext::TlsServerContext(UniqueSslCtx context, std::string fingerprint, time_t notAfter)
    : context_(std::move(context)), fingerprint_(std::move(fingerprint)), notAfter_(notAfter)
{
}

std::optional<TlsServerContext> TlsServerContext::Load(const TlsFiles& files, time_t now, std::string& error)
{
    std::optional<TlsCredentials> credentials = LoadTlsCredentials(files, now, error);
    if (!credentials)
        return std::nullopt;
    ERR_clear_error();
    UniqueSslCtx context(SSL_CTX_new(TLS_server_method()));
    if (!context || !ApplyProtocolSettings(context.get())) {
        error = "TLS cannot be set up: " + OpenSslReason() + ".";
        return std::nullopt;
    }
    if (!UseCredentials(context.get(), *credentials)) {
        error = "The certificate in \"" + files.certificate + "\" cannot be used: " + OpenSslReason() + ".";
        return std::nullopt;
    }
    return TlsServerContext(std::move(context), Sha256Fingerprint(*credentials->certificate),
                            NotAfter(*credentials->certificate));
}
