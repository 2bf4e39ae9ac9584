// The certificate the server makes for itself when it is given none: a
// P-256 key and a self-signed certificate for the names a visitor may use,
// kept in the data folder and reused while it still fits.
#pragma once

#include "support/tls/tls_credentials.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kSelfSignedCertificateName = "Https Certificate.pem";
inline constexpr std::string_view kSelfSignedKeyName = "Https Key.pem";

// Apple's systems refuse any server certificate valid for more than 825
// days, even one the user trusts by hand; a day less keeps clear of it.
inline constexpr int kSelfSignedValidityDays = 824;
// Valid from a day back, for visitors whose clocks run behind.
inline constexpr int kSelfSignedBackdateDays = 1;
// A certificate with fewer days left is made anew at the next start.
inline constexpr int kSelfSignedRenewalDays = 30;

struct CertificateNames {
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;  // IPv4 or IPv6 text
};

// The files in `folder`.
TlsFiles SelfSignedFiles(const std::string& folder);

// "localhost", the host name, 127.0.0.1 and the listening addresses, each
// once. Unspecified addresses (0.0.0.0, ::), anything that is not an
// address, and a host name that is not a DNS name are left out.
CertificateNames SelfSignedNames(std::string_view hostName, const std::vector<std::string>& listeningAddresses);

struct PemPair {
    std::string certificate;
    std::string privateKey;  // PKCS #8, unencrypted
};

// A new P-256 key and a certificate for the names signed by it, valid from
// `notBefore` to `notAfter`. Nothing when OpenSSL fails.
std::optional<PemPair> MakeSelfSignedPem(const CertificateNames& names, time_t notBefore, time_t notAfter);

// True when the certificate lists every one of the names (DNS names
// compared ignoring case, addresses by value).
bool CoversNames(const X509& certificate, const CertificateNames& names);

enum class SelfSignedOutcome { Reused, Made, Failed };

// Keeps the files in `folder` when they load, cover the names and stay
// valid for kSelfSignedRenewalDays more; otherwise makes new ones.
SelfSignedOutcome EnsureSelfSignedCertificate(const std::string& folder, const CertificateNames& names, time_t now,
                                              std::string& error);
// Makes new files whatever is there: the key (mode 0600) then the
// certificate, each written beside its place and renamed over it. False,
// with the reason in `error`, when either cannot be written.
bool MakeSelfSignedCertificate(const std::string& folder, const CertificateNames& names, time_t now,
                               std::string& error);
