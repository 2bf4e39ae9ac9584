// The server's certificate chain and private key, read from PEM files and
// checked before a TLS context takes them: each problem is told in one
// line that names the file and what is wrong with it.
#pragma once

#include "support/tls/openssl_handles.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

struct TlsFiles {
    std::string certificate;  // the server's certificate, then any chain certificates
    std::string privateKey;   // may be the same file as the certificate
};

struct TlsCredentials {
    UniqueX509 certificate;         // the first certificate of the file
    std::vector<UniqueX509> chain;  // those after it, sent along with it
    UniqueEvpPkey privateKey;
};

// Files larger than this hold no certificate we would use.
inline constexpr size_t kMaxPemFileBytes = 1 << 20;

// Reads both files and checks that the key belongs to the certificate and
// that the certificate is valid at `now`. Nothing, with the reason in
// `error`, when one of them cannot be used. A passphrase-protected key is
// refused, never asked for.
std::optional<TlsCredentials> LoadTlsCredentials(const TlsFiles& files, time_t now, std::string& error);

// The certificate's SHA-256 fingerprint as colon-separated upper-case hex
// pairs, as `openssl x509 -fingerprint -sha256` prints it.
std::string Sha256Fingerprint(const X509& certificate);

// The certificate's end of validity, or 0 when it cannot be read.
time_t NotAfter(const X509& certificate);
