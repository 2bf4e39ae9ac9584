#include "server/core/credential_checker.h"

#include "site/password_db.h"
#include "site/password_hash.h"
#include "support/event_loop.h"

CredentialChecker::CredentialChecker(EventLoop& loop, PasswordDatabase& passwords)
    : loop_(loop), passwords_(passwords), hasher_(loop)
{
}

void CredentialChecker::Check(std::string_view user, std::string_view password, std::string_view address, Done done)
{
    Attempt attempt{std::string(user), std::string(password), std::string(address), std::move(done)};
    int64_t waitMs = throttle_.TakeTurn(address, EventLoop::NowMs());
    if (waitMs == 0) {
        Begin(std::move(attempt));
        return;
    }
    loop_.AddTimer(waitMs, [this, alive = std::weak_ptr<bool>(alive_), attempt = std::move(attempt)]() mutable {
        if (!alive.expired())
            Begin(std::move(attempt));
    });
}

void CredentialChecker::Begin(Attempt attempt)
{
    PasswordDatabase::CheckStart start = passwords_.BeginCheck(attempt.user, attempt.password);
    if (start.verdict) {
        Conclude(attempt, *start.verdict);
        return;
    }
    auto shared = std::make_shared<Attempt>(std::move(attempt));
    hasher_.Submit([this, shared, stored = std::move(start.storedForm)](const std::atomic<bool>&) -> WorkerThread::Completion {
        bool matches = PasswordMatches(shared->password, stored);
        return [this, shared, stored, matches] {
            Conclude(*shared, passwords_.FinishCheck(shared->user, shared->password, stored, matches));
        };
    });
}

void CredentialChecker::Conclude(const Attempt& attempt, CredentialCheck verdict)
{
    if (verdict == CredentialCheck::WrongPassword)
        throttle_.Failed(attempt.address, EventLoop::NowMs());
    else if (verdict == CredentialCheck::Accepted || verdict == CredentialCheck::Expired)
        throttle_.Succeeded(attempt.address);
    attempt.done(verdict);
}
