#include "server/core/login_throttle.h"

#include <algorithm>

namespace {

// Addresses held at most; older records go first.
constexpr size_t kMaxAddresses = 10'000;

}  // namespace

int64_t LoginThrottle::TakeTurn(std::string_view address, int64_t nowMs)
{
    auto found = records_.find(std::string(address));
    if (found == records_.end())
        return 0;
    Record& record = found->second;
    if (nowMs - record.lastFailureMs >= kForgetMs) {
        records_.erase(found);
        return 0;
    }
    if (record.failures < kFreeFailures)
        return 0;
    int64_t turn = std::max(nowMs, record.nextTurnMs);
    record.nextTurnMs = turn + kPauseMs;
    return turn - nowMs;
}

void LoginThrottle::Failed(std::string_view address, int64_t nowMs)
{
    if (records_.size() >= kMaxAddresses)
        Prune(nowMs);
    Record& record = records_[std::string(address)];
    ++record.failures;
    record.lastFailureMs = nowMs;
}

void LoginThrottle::Succeeded(std::string_view address)
{
    records_.erase(std::string(address));
}

void LoginThrottle::Prune(int64_t nowMs)
{
    std::erase_if(records_, [nowMs](const auto& entry) { return nowMs - entry.second.lastFailureMs >= kForgetMs; });
    if (records_.size() >= kMaxAddresses)
        records_.clear();
}
