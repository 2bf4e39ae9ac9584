// One server per profile, desktop or headless: a lock file beside the
// settings file, held for the server's life and naming its process and the
// addresses it listens at, so that a second server on the profile is told
// which one runs. The profile commands (accounts, blocking) never take it.
#pragma once

#include "support/process_lock.h"

#include <optional>
#include <string>
#include <vector>

class ServerLock {
public:
    // Nothing when this process now holds the profile (or the lock cannot
    // be made at all, which is noted as a settings problem); otherwise the
    // message that names the server already running.
    std::optional<std::string> Claim();
    bool held() const { return lock_.held(); }
    // Where the server listens now, as "http://address:port/"; none while
    // it does not listen.
    void NoteAddresses(const std::vector<std::string>& urls);

private:
    ProcessLock lock_;
};

// The lock file of the profile in use.
std::string ServerLockPath();
