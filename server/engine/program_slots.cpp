/*
 * Counts running programs against a limit and queues callers beyond it; a slot freed by Give, or
 * by a raised limit, is handed out from a zero-delay timer to the waiters in the order they asked.
 */
#include "server/engine/program_slots.h"

#include <algorithm>

ProgramSlots::ProgramSlots(EventLoop& loop, size_t limit) : loop_(loop), limit_(std::max<size_t>(limit, 1)) {}

ProgramSlots::~ProgramSlots()
{
    if (handOutTimer_)
        loop_.CancelTimer(handOutTimer_);
}

void ProgramSlots::SetLimit(size_t limit)
{
    limit_ = std::max<size_t>(limit, 1);
    ScheduleHandOut();
}

bool ProgramSlots::Take(const void* waiter, Start start)
{
    // A free slot goes straight to the caller only when no one is waiting, so a newcomer never
    // passes the queue.
    if (running_ < limit_ && waiters_.empty()) {
        ++running_;
        return true;
    }
    waiters_.emplace_back(waiter, std::move(start));
    return false;
}

void ProgramSlots::Withdraw(const void* waiter)
{
    auto found = std::find_if(waiters_.begin(), waiters_.end(),
                              [waiter](const auto& entry) { return entry.first == waiter; });
    if (found != waiters_.end())
        waiters_.erase(found);
}

void ProgramSlots::Give()
{
    if (running_ > 0)
        --running_;
    ScheduleHandOut();
}

void ProgramSlots::ScheduleHandOut()
{
    if (handOutTimer_ || waiters_.empty() || running_ >= limit_)
        return;
    handOutTimer_ = loop_.AddTimer(0, [this] {
        // Cleared before HandOut, so a start that gives its slot straight back can schedule the
        // next turn.
        handOutTimer_ = 0;
        HandOut();
    });
}

void ProgramSlots::HandOut()
{
    while (running_ < limit_ && !waiters_.empty()) {
        Start start = std::move(waiters_.front().second);
        waiters_.pop_front();
        ++running_;
        start();  // may give the slot straight back, or withdraw others
    }
}
