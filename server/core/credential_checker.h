// Checks Basic credentials for the engine without holding up the loop
// thread: the password database decides what it can at once (credentials
// verified before), the password hash runs on a worker thread, one at a
// time, and LoginThrottle picks which attempt is hashed next.
#pragma once

#include "server/core/login_throttle.h"
#include "server/engine/site_records.h"
#include "support/event_loop.h"
#include "support/worker_thread.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class PasswordDatabase;

class CredentialChecker {
public:
    using Done = std::function<void(CredentialCheck)>;

    CredentialChecker(EventLoop& loop, PasswordDatabase& passwords);

    // `done` runs on the loop thread; not at all when the checker goes
    // first. Once `client` has expired the attempt is dropped unchecked.
    // An address with too many attempts waiting gets NoEntry unchecked.
    void Check(std::string_view user, std::string_view password, std::string_view address,
               std::weak_ptr<const void> client, Done done);

private:
    struct Attempt {
        std::string user;
        std::string password;
        std::weak_ptr<const void> client;
        Done done;
    };
    bool Abandoned(LoginThrottle::Ticket ticket);
    void StartNext();
    void Hash(Attempt attempt, std::string storedForm);
    void Conclude(const Attempt& attempt, CredentialCheck verdict);
    void WakeAt(int64_t atMs);

    EventLoop& loop_;
    PasswordDatabase& passwords_;
    LoginThrottle throttle_;
    std::unordered_map<LoginThrottle::Ticket, Attempt> waiting_;
    EventLoop::TimerId wakeTimer_ = 0;
    int64_t wakeAtMs_ = 0;
    // Read on the loop thread: timers still armed when the checker goes do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WorkerThread hasher_;  // last: joined before the rest goes
};
