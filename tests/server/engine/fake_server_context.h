// A server context for engine unit tests: fixed settings, nothing queued.
#pragma once

#include "server/engine/server_context.h"

// Every setting here is either a fixed value or a public field. Credentials never match, since
// CheckCredentials always returns NoEntry. No client is ever blocked, and queued requests are
// dropped.
class FakeServerContext : public ServerContext {
public:
    const std::string& ServerName() const override { return serverName; }
    // A fixed string, not built from port, so changing port leaves this at 8080.
    std::string SiteAddress() const override { return "127.0.0.1:8080"; }
    bool HostnameLookups() const override { return false; }
    // 4u << 20 = 4194304 bytes.
    uint32_t MaxPostBytes() const override { return 4u << 20; }
    bool EverythingIsPasswordProtected() const override { return false; }
    uint32_t HeaderTimeoutSeconds() const override { return 60; }
    uint32_t Port() const override { return port; }
    const std::string& BindingIp() const override { return bindingIp; }
    const std::string& PhpLocation() const override { return phpLocation; }
    const std::vector<std::string>& ProcessEnvironment() const override { return environment; }
    CredentialCheck CheckCredentials(std::string_view, std::string_view) override { return CredentialCheck::NoEntry; }
    bool IsBlocked(std::string_view, time_t) override { return false; }
    void QueueRequest(const std::shared_ptr<CRequest>&) override {}

    std::string serverName = "KX-WebServer/1.3.2.0";
    std::string bindingIp = "127.0.0.1";
    uint32_t port = 8080;
    std::string phpLocation;
    std::vector<std::string> environment;
};
