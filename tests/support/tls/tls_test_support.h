// What the TLS tests share: certificate files written into a temporary
// folder, the openssl command-line tool as an independent witness, and an
// in-process OpenSSL client driven against a server session over a
// socketpair, both sides non-blocking and stepped in turn (no threads, no
// waiting).
#pragma once

#include "support/file_store.h"
#include "support/tls/openssl_handles.h"
#include "support/tls/self_signed_certificate.h"
#include "support/tls/tls_session.h"
#include "support/unique_fd.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tls_testing {

constexpr time_t kDay = 24 * 60 * 60;

inline const CertificateNames kLocalNames{{"localhost"}, {"127.0.0.1"}};

// What a shell command printed on its standard output, or nothing when it
// did not exit with 0.
inline std::optional<std::string> CommandOutput(const std::string& command)
{
    FILE* pipe = ::popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    return ::pclose(pipe) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

// Replaces the file as an outside tool would (a new file renamed over it),
// with a modification time of its own, so that every version differs
// from the last even when the inode is reused and the size is the same.
inline void WriteVersion(const std::string& path, std::string_view text)
{
    static time_t version = 1'000'000'000;
    ASSERT_TRUE(ReplaceFile(path, text));
    ++version;
    timespec times[2] = {{version, 0}, {version, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A fresh key and certificate for the names, valid for a day around now
// unless told otherwise.
inline PemPair MakePair(const CertificateNames& names = kLocalNames, time_t notBefore = std::time(nullptr) - kDay,
                        time_t notAfter = std::time(nullptr) + kDay)
{
    std::optional<PemPair> pair = MakeSelfSignedPem(names, notBefore, notAfter);
    EXPECT_TRUE(pair);
    return pair.value_or(PemPair{});
}

inline TlsFiles WritePair(const testing_support::TempFolder& folder, const PemPair& pair)
{
    TlsFiles files{folder / "cert.pem", folder / "key.pem"};
    WriteVersion(files.certificate, pair.certificate);
    WriteVersion(files.privateKey, pair.privateKey);
    return files;
}

inline TlsServerContext LoadContext(const TlsFiles& files)
{
    std::string error;
    std::optional<TlsServerContext> context = TlsServerContext::Load(files, std::time(nullptr), error);
    if (!context)
        throw std::runtime_error(error);
    return std::move(*context);
}

inline UniqueX509 ReadCertificate(const std::string& pem)
{
    UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return UniqueX509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

struct ClientOptions {
    int minVersion = TLS1_2_VERSION;
    int maxVersion = TLS1_3_VERSION;
    std::string tls12Ciphers;  // empty: OpenSSL's default
    std::vector<std::string> alpn{"http/1.1"};
    std::string trustedPem;  // verified against when not empty
    SSL_SESSION* resume = nullptr;
    bool tickets = true;
};

// The client's end of a socketpair whose other end a server session uses.
class TlsTestClient {
public:
    explicit TlsTestClient(const ClientOptions& options)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("socketpair failed");
        clientEnd_.reset(ends[0]);
        serverEnd_.reset(ends[1]);
        context_.reset(SSL_CTX_new(TLS_client_method()));
        if (options.minVersion < TLS1_2_VERSION) {
            // Old protocols need the lowest security level to be offered at all.
            SSL_CTX_set_security_level(context_.get(), 0);
            SSL_CTX_set_cipher_list(context_.get(), "DEFAULT:@SECLEVEL=0");
        }
        SSL_CTX_set_min_proto_version(context_.get(), options.minVersion);
        SSL_CTX_set_max_proto_version(context_.get(), options.maxVersion);
        if (!options.tls12Ciphers.empty())
            SSL_CTX_set_cipher_list(context_.get(), options.tls12Ciphers.c_str());
        if (!options.tickets)
            SSL_CTX_set_options(context_.get(), SSL_OP_NO_TICKET);
        if (!options.trustedPem.empty()) {
            UniqueBio bio(BIO_new_mem_buf(options.trustedPem.data(), static_cast<int>(options.trustedPem.size())));
            while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(SSL_CTX_get_cert_store(context_.get()), certificate);
                X509_free(certificate);
            }
            ERR_clear_error();
            SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
        }
        ssl_.reset(SSL_new(context_.get()));
        SSL_set_fd(ssl_.get(), clientEnd_.get());
        SSL_set_connect_state(ssl_.get());
        SSL_set_tlsext_host_name(ssl_.get(), "localhost");
        SSL_set1_host(ssl_.get(), "localhost");
        std::string wire;
        for (const std::string& protocol : options.alpn)
            wire += static_cast<char>(protocol.size()) + protocol;
        if (!wire.empty())
            SSL_set_alpn_protos(ssl_.get(), reinterpret_cast<const unsigned char*>(wire.data()),
                                static_cast<unsigned>(wire.size()));
        if (options.resume)
            SSL_set_session(ssl_.get(), options.resume);
    }

    int serverFd() const { return serverEnd_.get(); }
    int clientFd() const { return clientEnd_.get(); }
    SSL* ssl() const { return ssl_.get(); }

    // One step of the client's handshake: 1 done, 0 waiting, -1 failed.
    int Step()
    {
        if (finished_)
            return 1;
        const int result = SSL_do_handshake(ssl_.get());
        if (result == 1) {
            finished_ = true;
            return 1;
        }
        const int error = SSL_get_error(ssl_.get(), result);
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }

    // Reads what has arrived (session tickets included) into `into`; false
    // once the server has ended the session or the stream broke.
    bool Receive(std::string& into)
    {
        char buffer[16384];
        for (;;) {
            size_t got = 0;
            if (SSL_read_ex(ssl_.get(), buffer, sizeof buffer, &got) == 1) {
                into.append(buffer, got);
                continue;
            }
            const int error = SSL_get_error(ssl_.get(), 0);
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
        }
    }

    bool Send(std::string_view text)
    {
        size_t put = 0;
        return SSL_write_ex(ssl_.get(), text.data(), text.size(), &put) == 1 && put == text.size();
    }

private:
    UniqueFd clientEnd_;
    UniqueFd serverEnd_;
    UniqueSslCtx context_;
    UniqueSsl ssl_;
    bool finished_ = false;
};

struct HandshakeOutcome {
    TlsStatus server = TlsStatus::Error;
    bool clientFinished = false;
};

// Steps both sides in turn until neither can go on.
inline HandshakeOutcome RunHandshake(TlsSession& server, TlsTestClient& client)
{
    HandshakeOutcome outcome{TlsStatus::WantRead, false};
    int clientState = 0;
    for (int turn = 0; turn < 100; ++turn) {
        if (clientState == 0)
            clientState = client.Step();
        const bool serverWaits = outcome.server == TlsStatus::WantRead || outcome.server == TlsStatus::WantWrite;
        if (serverWaits)
            outcome.server = server.Handshake();
        if (clientState != 0 && !(outcome.server == TlsStatus::WantRead || outcome.server == TlsStatus::WantWrite))
            break;
    }
    outcome.clientFinished = clientState == 1;
    return outcome;
}

inline const char* StatusName(TlsStatus status)
{
    switch (status) {
    case TlsStatus::Done:
        return "Done";
    case TlsStatus::WantRead:
        return "WantRead";
    case TlsStatus::WantWrite:
        return "WantWrite";
    case TlsStatus::Closed:
        return "Closed";
    case TlsStatus::Error:
        return "Error";
    case TlsStatus::PlainHttp:
        return "PlainHttp";
    }
    return "?";
}

}  // namespace tls_testing

inline void PrintTo(TlsStatus status, std::ostream* out)
{
    *out << tls_testing::StatusName(status);
}
