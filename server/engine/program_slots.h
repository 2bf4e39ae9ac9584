// How many programs may run at once. A connection that asks for a program
// while every slot is taken waits, in the order of asking; a slot given back
// goes to the first waiter on a turn of its own (a zero-delay timer), so that
// whoever gives one back is never re-entered by the next start.
#pragma once

#include "support/event_loop.h"

#include <cstddef>
#include <functional>
#include <list>
#include <utility>

class ProgramSlots {
public:
    using Start = std::function<void()>;

    ProgramSlots(EventLoop& loop, size_t limit);
    ~ProgramSlots();
    ProgramSlots(const ProgramSlots&) = delete;
    ProgramSlots& operator=(const ProgramSlots&) = delete;

    // At least 1. Lowering it stops no program already running.
    void SetLimit(size_t limit);
    size_t limit() const { return limit_; }

    // True with the slot taken when one is free; otherwise `start` is queued
    // under `waiter` and called, with the slot taken, once it is the
    // waiter's turn.
    bool Take(const void* waiter, Start start);
    // The waiter has gone: it leaves the queue.
    void Withdraw(const void* waiter);
    // A program has ended (or its run was dropped): its slot is free.
    void Give();

    size_t running() const { return running_; }
    size_t waiting() const { return waiters_.size(); }

private:
    void ScheduleHandOut();
    void HandOut();

    EventLoop& loop_;
    size_t limit_;
    size_t running_ = 0;
    std::list<std::pair<const void*, Start>> waiters_;
    EventLoop::TimerId handOutTimer_ = 0;
};
