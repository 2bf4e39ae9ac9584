/*
 * Holds answered requests until their connection ends. Settle is called repeatedly, each time
 * cycling up to kSettleBatch requests: those whose connection has gone are logged and turned into
 * HitRecords. MergeFinishedHits hands the collected hits to HitRecords at most once per
 * kHitBatchMs, arming a one-shot timer to deliver the later ones.
 */
#include "server/core/request_ledger.h"

#include "server/engine/request.h"

#include <algorithm>
#include <utility>

RequestLedger::RequestLedger(EventLoop& loop, const ServerSettings& settings, std::string logFolder, Clock nowMs)
    : loop_(loop), settings_(settings), nowMs_(std::move(nowMs)), accessLog_(std::move(logFolder))
{
}

RequestLedger::~RequestLedger()
{
    if (hitBatchTimer_)
        loop_.CancelTimer(hitBatchTimer_);
}

void RequestLedger::Add(std::shared_ptr<Request> request)
{
    waiting_.push_back(std::move(request));
}

size_t RequestLedger::Settle()
{
    // Requests whose connection still runs go back to the end.
    size_t finished = 0;
    // The budget is fixed from the size at the start, so requests pushed back are not seen twice
    // in one call; for example, with 3 waiting, each is looked at once.
    for (size_t budget = std::min(waiting_.size(), kSettleBatch); budget > 0; --budget) {
        std::shared_ptr<Request> request = std::move(waiting_.front());
        waiting_.pop_front();
        if (request->connectionGone) {
            Log(*request);
            // Made now, like the log line, so that its bytes are all that was sent.
            finishedHits_.emplace_back(*request);
            ++finished;
        } else {
            waiting_.push_back(std::move(request));
        }
    }
    if (finished > 0)
        MergeFinishedHits();
    return finished;
}

void RequestLedger::Close()
{
    // These requests are logged even though their connection has not been seen to end; their hits
    // are never made.
    for (const std::shared_ptr<Request>& request : waiting_)
        Log(*request);
    waiting_.clear();
    finishedHits_.clear();
    if (hitBatchTimer_)
        loop_.CancelTimer(std::exchange(hitBatchTimer_, 0));
}

void RequestLedger::Log(const Request& request)
{
    if (settings_.enableFileLogging)
        accessLog_.Append(request);
}

void RequestLedger::MergeFinishedHits()
{
    // A timer that is already armed will merge everything collected before it fires, so no second
    // timer is armed.
    if (finishedHits_.empty() || hitBatchTimer_)
        return;
    // For example, with the last batch at 1000 and now at 1040, the wait is 60 ms. Starting
    // lastHitBatchMs_ at INT64_MIN / 2 makes the first batch go at once without overflowing.
    const int64_t waitMs = lastHitBatchMs_ + kHitBatchMs - nowMs_();
    if (waitMs > 0) {
        hitBatchTimer_ = loop_.AddTimer(waitMs, [this] {
            // Cleared before the call so that MergeFinishedHits does not see its own timer as
            // still pending.
            hitBatchTimer_ = 0;
            MergeFinishedHits();
        });
        return;
    }
    lastHitBatchMs_ = nowMs_();
    // The exchange hands over the batch and leaves finishedHits_ empty for the next one.
    hitRecords_.AddHits(std::exchange(finishedHits_, {}));
}
