#include "server/core/login_throttle.h"

#include "support/ip_prefix.h"

#include <algorithm>

namespace {

// Addresses held at most; those with nothing to remember go first.
constexpr size_t kMaxAddresses = 10'000;

// An IPv6 client takes any address of its /64 at will, so attempts count
// against the /64; an IPv4 client, seen over IPv4 or IPv4-mapped, against
// its address.
std::string ClientKey(std::string_view address)
{
    std::optional<IpAddress> parsed = IpAddress::Parse(address);
    return parsed ? ClientNetwork(*parsed).ToString() : std::string(address);
}

}  // namespace

std::optional<LoginThrottle::Ticket> LoginThrottle::Queue(std::string_view address, int64_t nowMs)
{
    if (records_.size() >= kMaxAddresses)
        Prune(nowMs);
    std::string key = ClientKey(address);
    const size_t inCheck = checking_ == key ? 1 : 0;
    Record& record = records_[std::move(key)];
    if (record.failures > 0 && nowMs - record.lastFailureMs >= kForgetMs)
        record.failures = 0;
    DropGone(record);
    if (record.waiting.size() + inCheck >= size_t(kMaxWaiting))
        return std::nullopt;
    record.waiting.push_back(nextTicket_);
    return nextTicket_++;
}

LoginThrottle::Next LoginThrottle::TakeNext(int64_t nowMs)
{
    if (checking_)
        return {};
    // The oldest attempt of an address in good standing, else the oldest
    // of a spaced-out one whose turn has come.
    std::optional<Ticket> wanted;
    auto wantedAt = records_.end();
    bool wantedIsSpacedOut = true;
    std::optional<int64_t> wakeAtMs;
    for (auto at = records_.begin(); at != records_.end();) {
        Record& record = at->second;
        DropGone(record);
        if (Forgettable(record, nowMs)) {
            at = records_.erase(at);
            continue;
        }
        if (!record.waiting.empty()) {
            const Ticket head = record.waiting.front();
            const bool spacedOut = SpacedOut(record);
            const int64_t turnMs = spacedOut && record.lastStartMs ? *record.lastStartMs + kPauseMs : nowMs;
            if (turnMs > nowMs) {
                wakeAtMs = std::min(wakeAtMs.value_or(turnMs), turnMs);
            } else if (!wanted || (wantedIsSpacedOut && !spacedOut) ||
                       (wantedIsSpacedOut == spacedOut && head < *wanted)) {
                wanted = head;
                wantedAt = at;
                wantedIsSpacedOut = spacedOut;
            }
        }
        ++at;
    }
    if (!wanted)
        return {std::nullopt, wakeAtMs};
    // Erasing other records left this one's iterator valid.
    Record& record = wantedAt->second;
    record.waiting.pop_front();
    record.lastStartMs = nowMs;
    checking_ = wantedAt->first;
    return {wanted, std::nullopt};
}

void LoginThrottle::Judged(Verdict verdict, int64_t nowMs)
{
    if (!checking_)
        return;
    auto found = records_.find(*checking_);
    checking_.reset();
    if (found == records_.end())
        return;
    Record& record = found->second;
    if (verdict == Verdict::Right) {
        record.failures = 0;
    } else {
        ++record.failures;
        record.lastFailureMs = nowMs;
    }
}

bool LoginThrottle::SpacedOut(const Record& record) const
{
    return record.failures + int(record.waiting.size()) > kFreeFailures;
}

void LoginThrottle::DropGone(Record& record)
{
    std::erase_if(record.waiting, [this](Ticket ticket) { return gone_(ticket); });
}

// Nothing waiting or in its check, and no failure worth remembering.
bool LoginThrottle::Forgettable(const Record& record, int64_t nowMs) const
{
    return record.waiting.empty() && (record.failures == 0 || nowMs - record.lastFailureMs >= kForgetMs);
}

void LoginThrottle::Prune(int64_t nowMs)
{
    auto idle = [this](const auto& entry) { return entry.second.waiting.empty() && entry.first != checking_; };
    std::erase_if(records_, [&](const auto& entry) { return idle(entry) && Forgettable(entry.second, nowMs); });
    if (records_.size() >= kMaxAddresses)
        std::erase_if(records_, idle);
}
