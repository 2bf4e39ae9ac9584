// Decides which password check runs next, so that guessing costs the
// guesser time and the server little. Attempts wait in one queue per client
// (an IPv4 address, or the /64 of an IPv6 one: a client moves about its /64
// at will) and count against it from the moment they are queued;
// one hash runs at a time, so an address never has two in flight. An
// address whose failures and waiting attempts pass kFreeFailures is checked
// one pause apart, and addresses in good standing go first. An attempt whose
// client has gone is dropped before its check and gives back its turn.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class LoginThrottle {
public:
    // Names one queued attempt; later attempts have larger tickets.
    using Ticket = uint64_t;
    // True when the attempt's client has gone: the throttle then forgets
    // the ticket for good (the owner may drop what it keeps for it).
    using Gone = std::function<bool(Ticket)>;

    // Failures and waiting attempts an address may have together before its
    // checks are spaced out.
    static constexpr int kFreeFailures = 5;
    // The space between the starts of two checks of a spaced-out address.
    static constexpr int64_t kPauseMs = 1000;
    // An address without a failure for this long starts afresh.
    static constexpr int64_t kForgetMs = 15 * 60 * 1000;
    // Attempts one address may have waiting or in its check; more are
    // refused unchecked, so that a burst costs neither hashes nor a queue
    // the address's other users would wait behind.
    static constexpr int kMaxWaiting = 4;

    explicit LoginThrottle(Gone gone) : gone_(std::move(gone)) {}

    // Queues an attempt from `address`; nothing when the address already has
    // kMaxWaiting attempts.
    std::optional<Ticket> Queue(std::string_view address, int64_t nowMs);

    // The attempt to check now, if any, which then counts as in its check
    // until Judged. Only one check runs at a time: none while one is in
    // progress. Without one, `wakeAtMs` says when to ask again (when a
    // spaced-out address's turn comes), or nothing when only a new attempt
    // or a verdict can change the answer.
    struct Next {
        std::optional<Ticket> ticket;
        std::optional<int64_t> wakeAtMs;
    };
    Next TakeNext(int64_t nowMs);

    // The verdict on the attempt in its check: a right password clears the
    // address's failures, anything else is one more.
    enum class Verdict { Right, Wrong };
    void Judged(Verdict verdict, int64_t nowMs);

private:
    struct Record {
        std::deque<Ticket> waiting;
        int failures = 0;
        int64_t lastFailureMs = 0;
        std::optional<int64_t> lastStartMs;
    };

    bool SpacedOut(const Record& record) const;
    void DropGone(Record& record);
    bool Forgettable(const Record& record, int64_t nowMs) const;
    void Prune(int64_t nowMs);

    Gone gone_;
    std::unordered_map<std::string, Record> records_;
    Ticket nextTicket_ = 1;
    std::optional<std::string> checking_;  // the client whose attempt is in its check
};
