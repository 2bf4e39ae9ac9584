// The answered requests, kept until their connections end: each then gets
// its access log line (while file logging is on) and becomes a hit, and the
// hits join the hit records in batches a moment apart, so that a display
// over them repaints a few times a second under load, never per request.
#pragma once

#include "server/core/access_log.h"
#include "server/core/hit_records.h"
#include "settings/server_settings.h"
#include "support/event_loop.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Request;

class RequestLedger {
public:
    // Finished requests join the hit records at most this often.
    static constexpr int64_t kHitBatchMs = 100;
    // Requests looked at per settling: enough to keep up with thousands of
    // requests a second while sockets still get their turn in between.
    static constexpr size_t kSettleBatch = 512;

    using Clock = std::function<int64_t()>;  // milliseconds, as EventLoop::NowMs

    // Logs into `logFolder` (ending in "/") while `settings` say file
    // logging is on.
    RequestLedger(EventLoop& loop, const ServerSettings& settings, std::string logFolder,
                  Clock nowMs = EventLoop::NowMs);
    ~RequestLedger();
    RequestLedger(const RequestLedger&) = delete;
    RequestLedger& operator=(const RequestLedger&) = delete;

    void Add(std::shared_ptr<Request> request);
    // Looks at up to a batch of the waiting requests: those whose connection
    // has ended are logged and become hits, in the order their connections
    // ended; the rest wait on. Returns how many ended.
    size_t Settle();
    size_t waiting() const { return waiting_.size(); }
    // The shutdown, once every connection has ended: the requests still
    // waiting are logged, those the shutdown cut off too; hits not yet
    // merged are dropped with the display.
    void Close();

    HitRecords& hitRecords() { return hitRecords_; }

private:
    void Log(const Request& request);
    void MergeFinishedHits();

    EventLoop& loop_;
    const ServerSettings& settings_;
    Clock nowMs_;
    AccessLog accessLog_;
    HitRecords hitRecords_;
    std::deque<std::shared_ptr<Request>> waiting_;
    std::vector<HitRecord> finishedHits_;  // waiting for the next batch
    int64_t lastHitBatchMs_ = INT64_MIN / 2;
    EventLoop::TimerId hitBatchTimer_ = 0;  // the timer for the next batch, or 0
};
