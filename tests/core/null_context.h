// A server that answers every question with its default, for tests that
// need requests without a running document.
#pragma once

#include "server/engine/request.h"
#include "server/engine/server_context.h"

class NullContext : public ServerContext {
public:
    const std::string& ServerName() const override { return name_; }
    std::string SiteAddress() const override { return "127.0.0.1"; }
    bool HostnameLookups() const override { return false; }
    uint32_t MaxPostBytes() const override { return 0; }
    bool EverythingIsPasswordProtected() const override { return false; }
    uint32_t HeaderTimeoutSeconds() const override { return 60; }
    CredentialCheck CheckCredentials(std::string_view, std::string_view) override { return CredentialCheck::NoEntry; }
    bool IsBlocked(std::string_view, time_t) override { return false; }
    void QueueRequest(const std::shared_ptr<CRequest>&) override {}

private:
    std::string name_;
};
