// The server's TLS context kept in step with its certificate and key files:
// a renewal written by another program (certbot, acme.sh) is taken up
// without a restart, and a broken one leaves the running context alone.
#pragma once

#include "support/file_store.h"
#include "support/tls/tls_server_context.h"

#include <ctime>
#include <optional>
#include <string>

class WatchedTlsContext {
public:
    enum class Change {
        None,      // nothing to tell
        Replaced,  // the files changed and the new context is in use
        Kept,      // the changed files cannot be used (see error()); the context stays as it was
    };

    explicit WatchedTlsContext(TlsFiles files);

    // Loads the files now. False, with error() telling why, when they cannot
    // be used; a later Refresh picks them up once they are mended.
    bool Load(time_t now);
    // A look at the files' identities (two stat calls), cheap enough for
    // every idle turn. Changed files are loaded; a failure is reported (Kept)
    // once, when a second look finds the files still as they were, so that a
    // renewal caught halfway (new certificate, old key) is not reported when
    // the next look finds it complete.
    Change Refresh(time_t now);

    // The context in use, or null while none could be loaded.
    const TlsServerContext* current() const { return current_ ? &*current_ : nullptr; }
    const TlsFiles& files() const { return files_; }
    const std::string& error() const { return error_; }

private:
    struct Identities {
        FileIdentity certificate;
        FileIdentity privateKey;
        bool operator==(const Identities&) const = default;
    };
    enum class Failure { None, Unconfirmed, Reported };

    Identities CurrentIdentities() const;

    TlsFiles files_;
    std::optional<TlsServerContext> current_;
    Identities seen_;
    Failure failure_ = Failure::None;
    std::string error_;
};
