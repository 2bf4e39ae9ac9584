// The HTTPS side of the server: its certificate (the owner's files, or one
// the server makes for itself in the data folder), the listeners on the
// HTTPS port, and the look once a second that takes up a renewed
// certificate or key without a restart. Whatever goes wrong here is told
// and leaves plain HTTP serving.
#pragma once

#include "server/core/listening_set.h"
#include "settings/server_settings.h"
#include "support/event_loop.h"
#include "support/tls/self_signed_certificate.h"
#include "support/tls/watched_tls_context.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ConnectionSet;
class ServerContext;

// The files HTTPS serves with: the settings' (a certificate file alone holds
// the key too), or with both empty the self-signed pair in `dataFolder`,
// made or renewed when it does not fit `names` at `now`. Nothing, with the
// reason in `error`, when a key is given without a certificate or the pair
// cannot be made.
std::optional<TlsFiles> HttpsFiles(const ServerSettings& settings, const std::string& dataFolder,
                                   const CertificateNames& names, time_t now, std::string& error);

// The names a certificate the server makes for itself covers when it
// listens on `addresses`: a wildcard address stands for the machine's own.
CertificateNames OwnCertificateNames(const std::vector<IpAddress>& addresses);

class HttpsListening {
public:
    // How often the certificate and key files are looked at.
    static constexpr int64_t kRefreshMs = 1000;
    // `tell` reports, once each, a renewal that cannot be used.
    HttpsListening(EventLoop& loop, ServerContext& context, ConnectionSet& connections,
                   std::function<void(const std::string&)> tell);
    ~HttpsListening();
    HttpsListening(const HttpsListening&) = delete;
    HttpsListening& operator=(const HttpsListening&) = delete;

    // Listens on `addresses` at the settings' HTTPS port with their
    // certificate. Nothing when it does on at least one, else the one line
    // that tells why it does not; an address that fails beside others that
    // open is told through `tell`.
    std::optional<std::string> Open(const ServerSettings& settings, const std::vector<IpAddress>& addresses,
                                    const std::string& dataFolder);
    void Close();
    bool listening() const { return listeners_ && listeners_->listening(); }
    // The addresses listened on, as opened.
    std::vector<IpAddress> addresses() const;
    // The SHA-256 fingerprint of the certificate in use; empty while none is.
    std::string fingerprint() const;

private:
    void Refresh();

    EventLoop& loop_;
    ServerContext& context_;
    ConnectionSet& connections_;
    std::function<void(const std::string&)> tell_;
    std::unique_ptr<WatchedTlsContext> tls_;
    std::unique_ptr<ListeningSet> listeners_;
    EventLoop::TimerId refreshTimer_ = 0;
};
