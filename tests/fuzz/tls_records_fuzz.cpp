// Bytes a client sends to the HTTPS port, read by a server session over
// memory: a ClientHello and whatever follows it, then the end of the
// stream. The session must come to an end of its own (closed, failed or
// plain HTTP) without a fault, answer plain HTTP only to a request line
// OpenSSL recognises, and never hand out more bytes than it was asked for.
#include "support/tls/self_signed_certificate.h"
#include "support/tls/tls_session.h"

#include <openssl/bio.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// A certificate made once, in a folder removed again once it is loaded.
const TlsServerContext& Context()
{
    static const TlsServerContext context = [] {
        char pattern[] = "/tmp/kx_fuzz_tls_XXXXXX";
        Expect(::mkdtemp(pattern) != nullptr);
        const std::string folder = pattern;
        std::string error;
        Expect(MakeSelfSignedCertificate(folder, {{"localhost"}, {"127.0.0.1"}}, std::time(nullptr), error));
        std::optional<TlsServerContext> loaded = TlsServerContext::Load(SelfSignedFiles(folder), std::time(nullptr),
                                                                        error);
        std::filesystem::remove_all(folder);
        Expect(loaded.has_value());
        return std::move(*loaded);
    }();
    return context;
}

bool IsWaiting(TlsStatus status)
{
    return status == TlsStatus::WantRead || status == TlsStatus::WantWrite;
}

bool StartsWithKnownMethod(std::string_view input)
{
    for (std::string_view method : {"GET ", "POST ", "HEAD ", "PUT ", "CONNE"}) {
        if (input.substr(0, method.size()) == method)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UniqueBio input(BIO_new(BIO_s_mem()));
    UniqueBio output(BIO_new(BIO_s_mem()));
    Expect(input && output && BIO_write(input.get(), data, static_cast<int>(size)) == static_cast<int>(size));
    BIO_set_mem_eof_return(input.get(), 0);  // the end of the input is the end of the stream
    std::optional<TlsSession> session = TlsSession::OverMemory(Context(), std::move(input), std::move(output));
    Expect(session.has_value());

    TlsStatus status = session->Handshake();
    Expect(!IsWaiting(status));
    char buffer[512];
    while (status == TlsStatus::Done) {
        TlsTransfer got = session->Read(buffer);
        Expect(got.status != TlsStatus::Done || (got.bytes > 0 && got.bytes <= sizeof buffer));
        status = got.status;
    }
    Expect(status == TlsStatus::Closed || status == TlsStatus::Error || status == TlsStatus::PlainHttp);
    Expect(status != TlsStatus::PlainHttp ||
           StartsWithKnownMethod(std::string_view(reinterpret_cast<const char*>(data), size)));
    Expect(session->Shutdown() == TlsStatus::Done);
    return 0;
}
