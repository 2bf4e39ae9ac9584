// Checks Basic credentials for the engine without holding up the loop
// thread: the password database decides what it can at once, the password
// hash runs on a worker thread, and an address that keeps failing waits
// its turn (LoginThrottle) before each check.
#pragma once

#include "server/core/login_throttle.h"
#include "server/engine/site_records.h"
#include "support/worker_thread.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class EventLoop;
class PasswordDatabase;

class CredentialChecker {
public:
    using Done = std::function<void(CredentialCheck)>;

    CredentialChecker(EventLoop& loop, PasswordDatabase& passwords);

    // `done` runs on the loop thread; not at all when the checker goes first.
    void Check(std::string_view user, std::string_view password, std::string_view address, Done done);

private:
    struct Attempt {
        std::string user;
        std::string password;
        std::string address;
        Done done;
    };
    void Begin(Attempt attempt);
    void Conclude(const Attempt& attempt, CredentialCheck verdict);

    EventLoop& loop_;
    PasswordDatabase& passwords_;
    LoginThrottle throttle_;
    // Read on the loop thread: timers still armed when the checker goes do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WorkerThread hasher_;  // last: joined before the rest goes
};
