/*
 * Sets up HTTPS serving. HttpsFiles picks the certificate and key files: either those named in the
 * settings, or a self-signed pair in the data folder that covers the names from
 * OwnCertificateNames. HttpsListening::Open loads those files into a WatchedTlsContext, opens a
 * ListeningSet on the HTTPS port that serves with it, and starts a periodic timer whose Refresh
 * takes up changed files. Close cancels the timer and drops the listeners before the context,
 * because the listeners hold a raw pointer to it.
 */
#include "server/core/https_listening.h"

#include "support/interface_addresses.h"

#include <unistd.h>

#include <cstring>
#include <utility>

std::optional<TlsFiles> HttpsFiles(const ServerSettings& settings, const std::string& dataFolder,
                                   const CertificateNames& names, time_t now, std::string& error)
{
    // With only a certificate set, that file serves as the key file too; for example,
    // tlsCertificate "site.pem" with an empty key gives the pair {site.pem, site.pem}.
    if (!settings.tlsCertificate.empty())
        return TlsFiles{settings.tlsCertificate,
                        settings.tlsPrivateKey.empty() ? settings.tlsCertificate : settings.tlsPrivateKey};
    // A key without a certificate is refused rather than passed over for the self-signed pair,
    // which would leave the given key unused.
    if (!settings.tlsPrivateKey.empty()) {
        error = "\"" + std::string(setting::kTlsPrivateKey.name) + "\" is " + settings.tlsPrivateKey + " but \"" +
                std::string(setting::kTlsCertificate.name) +
                "\" is empty: give the certificate too, or neither for a certificate the server makes itself";
        return std::nullopt;
    }
    // Only the Failed outcome stops here; any other outcome goes on to the self-signed pair's
    // paths in the data folder.
    if (EnsureSelfSignedCertificate(dataFolder, names, now, error) == SelfSignedOutcome::Failed)
        return std::nullopt;
    return SelfSignedFiles(dataFolder);
}

CertificateNames OwnCertificateNames(const std::vector<IpAddress>& addresses)
{
    // The buffer is zero-filled and gethostname gets one byte less than its size, so the last byte
    // stays zero and the name stays terminated even when it is truncated.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::vector<std::string> named;
    for (const IpAddress& address : addresses) {
        if (!address.IsUnspecified()) {
            named.push_back(address.ToString());
            continue;
        }
        // A wildcard: the machine's addresses of its family ("::" takes both).
        for (const InterfaceAddress& entry : ReadInterfaceAddresses().value_or(std::vector<InterfaceAddress>{}))
            if (entry.address.IsIpv4() || !address.IsIpv4())
                named.push_back(entry.address.ToString());
    }
    return SelfSignedNames(host, named);
}

HttpsListening::HttpsListening(EventLoop& loop, ServerContext& context, ConnectionSet& connections,
                               std::function<void(const std::string&)> tell)
    : loop_(loop), context_(context), connections_(connections), tell_(std::move(tell))
{
}

HttpsListening::~HttpsListening()
{
    Close();
}

std::optional<std::string> HttpsListening::Open(const ServerSettings& settings, const std::vector<IpAddress>& addresses,
                                                const std::string& dataFolder)
{
    // Closing first cancels the old timer and frees the old listeners, so Open can be called again
    // with new settings on the same port.
    Close();
    // One reading of the clock serves both the certificate fit check and Load, so both judge at
    // the same moment.
    const time_t now = std::time(nullptr);
    std::string error;
    std::optional<TlsFiles> files = HttpsFiles(settings, dataFolder, OwnCertificateNames(addresses), now, error);
    if (!files)
        return error;
    auto tls = std::make_unique<WatchedTlsContext>(*files);
    if (!tls->Load(now))
        return tls->error();
    auto listeners = std::make_unique<ListeningSet>(loop_, context_, connections_, tls.get());
    const std::vector<ListenFailure> failures = listeners->Open(addresses, static_cast<uint16_t>(settings.httpsPort));
    // Every failure is told through tell_, except that when no address opened, the last failure's
    // text is returned instead. For example, with two failing addresses, the first is told and the
    // second is returned.
    for (size_t i = 0; i < failures.size(); ++i) {
        std::string why = "Cannot listen for HTTPS at " + failures[i].address + " port " +
                          std::to_string(settings.httpsPort) + ": " + std::strerror(failures[i].error);
        if (!listeners->listening() && i + 1 == failures.size())
            return why;
        tell_(why);
    }
    // The members are replaced only on success; on an early return, the new context and listeners
    // are freed here and Open leaves nothing open.
    tls_ = std::move(tls);
    listeners_ = std::move(listeners);
    // The timer is armed only after tls_ is set, and Close cancels it before resetting tls_, so
    // Refresh can use tls_ without a null check.
    refreshTimer_ = loop_.AddTimer(
        kRefreshMs, [this] { Refresh(); }, EventLoop::Repeat::Periodic);
    return std::nullopt;
}

void HttpsListening::Close()
{
    if (refreshTimer_)
        loop_.CancelTimer(std::exchange(refreshTimer_, 0));
    // Connections hold their own reference to the context they started with.
    listeners_.reset();
    tls_.reset();
}

std::vector<IpAddress> HttpsListening::addresses() const
{
    return listeners_ ? listeners_->addresses() : std::vector<IpAddress>{};
}

std::string HttpsListening::fingerprint() const
{
    // While closed, tls_ is null, so the fingerprint is empty.
    const TlsServerContext* current = tls_ ? tls_->current() : nullptr;
    return current ? current->fingerprint() : std::string();
}

void HttpsListening::Refresh()
{
    // Kept means the renewed files could not be loaded, and the context already in use stays in
    // use.
    if (tls_->Refresh(std::time(nullptr)) == WatchedTlsContext::Change::Kept)
        tell_(tls_->error() + "; HTTPS goes on with the certificate it had");
}
