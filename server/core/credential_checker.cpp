/*
 * Runs each login check in up to three steps. First the password database may decide at once.
 * Otherwise the attempt waits in waiting_ under a LoginThrottle ticket until StartNext gives it a
 * turn, asks the database again, and sends only a still-open attempt to the hasher. Each verdict
 * reaches the throttle through Conclude, and a finished hash calls StartNext again. When no turn
 * is ready yet, a single timer brings StartNext back.
 */
#include "server/core/credential_checker.h"

#include "site/password_db.h"
#include "site/password_hash.h"

#include <utility>

// The throttle calls Abandoned to ask whether a queued ticket still needs a turn.
CredentialChecker::CredentialChecker(EventLoop& loop, PasswordDatabase& passwords)
    : loop_(loop),
      passwords_(passwords),
      throttle_([this](LoginThrottle::Ticket ticket) { return Abandoned(ticket); }),
      hasher_(loop)
{
}

void CredentialChecker::Check(std::string_view user, std::string_view password, std::string_view address,
                              std::weak_ptr<const void> client, Done done)
{
    // Credentials verified before cost no hash, so they need no turn: a
    // user already logged in is never held up by guessers.
    PasswordDatabase::CheckStart start = passwords_.BeginCheck(user, password);
    // Only right verdicts skip the queue; any other verdict, even one already known, waits its
    // turn and is counted by the throttle when it is concluded, so known-wrong guesses are held up
    // too.
    if (start.verdict == CredentialCheck::Accepted || start.verdict == CredentialCheck::Expired) {
        done(*start.verdict);
        return;
    }
    std::optional<LoginThrottle::Ticket> ticket = throttle_.Queue(address, EventLoop::NowMs());
    if (!ticket) {
        done(CredentialCheck::NoEntry);
        return;
    }
    waiting_.emplace(*ticket, Attempt{std::string(user), std::string(password), std::move(client), std::move(done)});
    StartNext();
}

// True tells the throttle to skip the ticket: it is no longer waiting, or its client has gone, and
// then the attempt is dropped here with no verdict.
bool CredentialChecker::Abandoned(LoginThrottle::Ticket ticket)
{
    auto found = waiting_.find(ticket);
    if (found == waiting_.end())
        return true;
    if (!found->second.client.expired())
        return false;
    waiting_.erase(found);
    return true;
}

void CredentialChecker::StartNext()
{
    for (;;) {
        LoginThrottle::Next next = throttle_.TakeNext(EventLoop::NowMs());
        if (!next.ticket) {
            if (next.wakeAtMs)
                WakeAt(*next.wakeAtMs);
            return;
        }
        auto node = waiting_.extract(*next.ticket);
        Attempt attempt = std::move(node.mapped());
        // An earlier check may have settled it meanwhile (the same
        // credentials verified, or found wrong).
        PasswordDatabase::CheckStart start = passwords_.BeginCheck(attempt.user, attempt.password);
        // Returns after handing one attempt to the hasher; its completion calls StartNext again. A
        // verdict settled meanwhile concludes at once and the loop takes the next turn.
        if (!start.verdict) {
            Hash(std::move(attempt), std::move(start.storedForm));
            return;
        }
        Conclude(attempt, *start.verdict);
    }
}

void CredentialChecker::Hash(Attempt attempt, std::string storedForm)
{
    // Shared so both lambdas hold the attempt without copying its strings and callback.
    auto shared = std::make_shared<Attempt>(std::move(attempt));
    hasher_.Submit(
        [this, shared, stored = std::move(storedForm)](const std::atomic<bool>&) -> WorkerThread::Completion {
            bool matches = PasswordMatches(shared->password, stored);
            return [this, shared, stored, matches] {
                Conclude(*shared, passwords_.FinishCheck(shared->user, shared->password, stored, matches));
                StartNext();
            };
        });
}

// The verdict on the attempt that had its turn. A client that has gone
// meanwhile is not told, but its attempt still counts.
void CredentialChecker::Conclude(const Attempt& attempt, CredentialCheck verdict)
{
    bool right = verdict == CredentialCheck::Accepted || verdict == CredentialCheck::Expired;
    throttle_.Judged(right ? LoginThrottle::Verdict::Right : LoginThrottle::Verdict::Wrong, EventLoop::NowMs());
    if (!attempt.client.expired())
        attempt.done(verdict);
}

void CredentialChecker::WakeAt(int64_t atMs)
{
    // Keeps one timer at the earliest time asked for: armed for 5000 ms, a request for 7000 keeps
    // it, while one for 3000 cancels it and arms anew; a time already past gets delay 0.
    if (wakeTimer_ != 0 && wakeAtMs_ <= atMs)
        return;
    if (wakeTimer_ != 0)
        loop_.CancelTimer(wakeTimer_);
    wakeAtMs_ = atMs;
    wakeTimer_ = loop_.AddTimer(std::max<int64_t>(atMs - EventLoop::NowMs(), 0),
                                [this, alive = std::weak_ptr<bool>(alive_)] {
                                    if (alive.expired())
                                        return;
                                    // Cleared before StartNext, which may arm a new timer through
                                    // WakeAt.
                                    wakeTimer_ = 0;
                                    StartNext();
                                });
}
