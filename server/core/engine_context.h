// What the HTTP engine is given to serve with, answered from the server's
// parts: the running settings, the site configuration, the credential
// checks, the blocked list and the request ledger. What is derived from
// them is made here when they change, not per request: the site address,
// the address told to programs and the environment programs start with.
#pragma once

#include "server/engine/server_context.h"
#include "settings/server_settings.h"

#include <string>
#include <vector>

class BlockedList;
class CredentialChecker;
class RequestLedger;
class WebView;

class EngineContext : public ServerContext {
public:
    // Program bodies too big to hold in memory are spooled in `bodySpoolFolder`.
    EngineContext(const ServerSettings& settings, const BlockedList& blocked, RequestLedger& ledger,
                  std::string bodySpoolFolder);

    // The site configuration and the credential checks, made once the
    // profile is claimed; nothing is served before.
    void Attach(const WebView& site, CredentialChecker& credentials);
    // Makes the site address and the address told to programs again from
    // the port, the binding and the router settings, and the trusted
    // proxies from theirs: run whenever one of them changes, and when
    // listening starts, so that a wildcard binding names the machine's
    // address as it is then.
    void RefreshAddresses();
    // Takes a fresh copy of the process environment for programs to start.
    void CaptureEnvironment();
    // HTTPS serves at `port` (0: it does not).
    void SetHttpsPort(uint32_t port) { httpsPort_ = port; }

    // ServerContext
    const std::string& ServerName() const override { return settings_.serverName; }
    const std::string& SiteAddress() const override { return siteAddress_; }
    bool HostnameLookups() const override { return settings_.hostnameLookups; }
    uint32_t MaxPostBytes() const override;
    bool EverythingIsPasswordProtected() const override;
    uint32_t HeaderTimeoutSeconds() const override { return settings_.headerTimeoutSeconds; }
    uint32_t SendTimeoutSeconds() const override { return settings_.sendTimeoutSeconds; }
    uint32_t BodyTimeoutSeconds() const override { return settings_.bodyTimeoutSeconds; }
    uint32_t MinBodyRate() const override { return settings_.minBodyRate; }
    bool KeepAlive() const override { return settings_.keepAlive; }
    uint32_t KeepAliveRequests() const override { return settings_.keepAliveRequests; }
    uint32_t KeepAliveTimeoutSeconds() const override { return settings_.keepAliveTimeoutSeconds; }
    const std::string& BodySpoolFolder() const override { return bodySpoolFolder_; }
    const SiteMap& Site() const override;
    ListingSettings Listing() const override;
    uint32_t Port() const override { return settings_.port; }
    uint32_t HttpsPort() const override { return httpsPort_; }
    bool RedirectToHttps() const override { return settings_.redirectToHttps; }
    // Programs are told an address a browser can open: with a wildcard
    // binding, the machine's own.
    const std::string& BindingIp() const override { return programAddress_; }
    const std::string& PhpLocation() const override { return settings_.phpLocation; }
    const std::vector<std::string>& ProcessEnvironment() const override { return environment_; }
    void CheckCredentials(std::string_view user, std::string_view password, std::string_view address,
                          std::weak_ptr<const void> client, std::function<void(CredentialCheck)> done) override;
    bool IsBlocked(std::string_view address, time_t when) override;
    const TrustedProxies& Proxies() const override { return proxies_; }
    void QueueRequest(const std::shared_ptr<Request>& request) override;

private:
    const ServerSettings& settings_;
    const BlockedList& blocked_;
    RequestLedger& ledger_;
    const std::string bodySpoolFolder_;
    const WebView* site_ = nullptr;
    CredentialChecker* credentials_ = nullptr;
    std::string siteAddress_;
    std::string programAddress_;
    TrustedProxies proxies_;
    uint32_t httpsPort_ = 0;
    std::vector<std::string> environment_;
};
