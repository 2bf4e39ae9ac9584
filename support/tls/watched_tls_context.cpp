#include "support/tls/watched_tls_context.h"

WatchedTlsContext::WatchedTlsContext(TlsFiles files) : files_(std::move(files)) {}

WatchedTlsContext::Identities WatchedTlsContext::CurrentIdentities() const
{
    return {CurrentIdentity(files_.certificate), CurrentIdentity(files_.privateKey)};
}

bool WatchedTlsContext::Load(time_t now)
{
    // Taken before reading: a write that lands during the read is a change
    // for the next look.
    seen_ = CurrentIdentities();
    std::optional<TlsServerContext> loaded = TlsServerContext::Load(files_, now, error_);
    if (!loaded) {
        failure_ = Failure::Reported;  // the caller tells this one
        return false;
    }
    current_ = std::move(loaded);
    failure_ = Failure::None;
    error_.clear();
    return true;
}

WatchedTlsContext::Change WatchedTlsContext::Refresh(time_t now)
{
    if (CurrentIdentities() != seen_) {
        if (Load(now))
            return Change::Replaced;
        failure_ = Failure::Unconfirmed;
        return Change::None;
    }
    if (failure_ != Failure::Unconfirmed)
        return Change::None;
    failure_ = Failure::Reported;
    return Change::Kept;
}
