/*
 * Runs one thread's epoll loop. Descriptor handlers are stored as epoll user data and dispatched
 * per batch, and timers sit in a deadline-ordered multimap with an id index for cancelling. Post
 * queues callbacks under a mutex and wakes epoll through an eventfd. Each turn dispatches events,
 * expired timers, posted callbacks and the idle hook in that order, then frees the handlers given
 * to DeleteLater.
 */
#include "support/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr int kMaxEventsPerTurn = 256;
}

class EventLoop::WakeupHandler : public EventLoop::Handler {
public:
    explicit WakeupHandler(int fd) : fd_(fd) {}
    // Post writes the eventfd; reading until the non-blocking read fails empties it, so
    // level-triggered epoll stops reporting it.
    void OnEvents(uint32_t) override
    {
        uint64_t count;
        while (::read(fd_, &count, sizeof count) > 0) {
        }
    }

private:
    int fd_;
};

EventLoop::EventLoop() : epoll_(::epoll_create1(EPOLL_CLOEXEC)), wakeup_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // Without epoll or the eventfd no handler is registered, and valid() stays false.
    if (!valid())
        return;
    wakeupHandler_ = std::make_unique<WakeupHandler>(wakeup_.get());
    Watch(wakeup_.get(), wakeupHandler_.get(), EPOLLIN);
}

EventLoop::~EventLoop() = default;

int64_t EventLoop::NowMs()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool EventLoop::Watch(int fd, Handler* handler, uint32_t epollEvents)
{
    epoll_event ev{};
    ev.events = epollEvents;
    ev.data.ptr = handler;
    // EPOLL_CTL_ADD fails for a descriptor that is already registered, and watched_ is then left
    // as it was.
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) != 0)
        return false;
    watched_[fd] = handler;
    // A handler that is unwatched and watched again in the same batch still gets its remaining
    // events.
    unwatchedInBatch_.erase(handler);
    return true;
}

bool EventLoop::Rewatch(int fd, Handler* handler, uint32_t epollEvents)
{
    epoll_event ev{};
    ev.events = epollEvents;
    ev.data.ptr = handler;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &ev) != 0)
        return false;
    watched_[fd] = handler;
    return true;
}

void EventLoop::Unwatch(int fd)
{
    auto found = watched_.find(fd);
    if (found == watched_.end())
        return;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
    unwatchedInBatch_.insert(found->second);
    watched_.erase(found);
}

EventLoop::TimerId EventLoop::AddTimer(int64_t delayMs, Callback callback, Repeat repeat)
{
    TimerId id = nextTimerId_++;
    // A periodic timer needs a positive period, or it would expire again within the same pass; a
    // delay of 0 gives a 1 ms period.
    int64_t period = repeat == Repeat::Periodic ? (delayMs > 0 ? delayMs : 1) : 0;
    // Timers with equal deadlines fire in the order they were added.
    auto at = timers_.emplace(NowMs() + delayMs, Timer{id, period, std::move(callback)});
    timerIndex_.emplace(id, at);
    return id;
}

void EventLoop::CancelTimer(TimerId id)
{
    auto found = timerIndex_.find(id);
    if (found == timerIndex_.end())
        return;
    timers_.erase(found->second);
    timerIndex_.erase(found);
}

void EventLoop::Post(Callback callback)
{
    bool wake;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(callback));
        // Only the first Post since the last drain writes the eventfd; later posts share that
        // wakeup.
        wake = !postedPending_;
        postedPending_ = true;
    }
    if (wake) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeup_.get(), &one, sizeof one);
    }
}

int EventLoop::NextWaitMs() const
{
    if (idlePending_ || !doomed_.empty())
        return 0;
    if (timers_.empty())
        return -1;
    int64_t wait = timers_.begin()->first - NowMs();
    if (wait <= 0)
        return 0;
    // The wait is capped at a minute to fit an int, and it is recomputed after waking.
    return wait > 60000 ? 60000 : static_cast<int>(wait);
}

void EventLoop::RunOnce(int maxWaitMs)
{
    int wait = NextWaitMs();
    // The smaller limit wins: NextWaitMs 500 with maxWaitMs 0 waits 0, and -1 from NextWaitMs (no
    // timers) gives way to any maxWaitMs.
    if (maxWaitMs >= 0 && (wait < 0 || maxWaitMs < wait))
        wait = maxWaitMs;

    epoll_event events[kMaxEventsPerTurn];
    int count = ::epoll_wait(epoll_.get(), events, kMaxEventsPerTurn, wait);
    // A failed or interrupted wait returns -1 and hands out nothing, but timers and callbacks
    // still run.
    unwatchedInBatch_.clear();
    for (int i = 0; i < count; ++i) {
        auto* handler = static_cast<Handler*>(events[i].data.ptr);
        if (!unwatchedInBatch_.contains(handler))
            handler->OnEvents(events[i].events);
    }
    unwatchedInBatch_.clear();

    RunExpiredTimers();
    RunPostedCallbacks();
    RunIdleHook();
    // Deleting a handler can leave idle work behind (a closed connection's
    // request now waits to be logged): give the idle hook a turn at once
    // rather than after the next event.
    if (!doomed_.empty()) {
        doomed_.clear();
        idlePending_ = true;
    }
}

int EventLoop::Run()
{
    while (!quitting_)
        RunOnce();
    return exitCode_;
}

void EventLoop::Quit(int exitCode)
{
    // The first exit code given wins; the empty callback wakes a blocked wait so that Run sees
    // quitting_.
    if (!quitting_)
        exitCode_ = exitCode;
    quitting_ = true;
    Post([] {});
}

void EventLoop::RunExpiredTimers()
{
    int64_t now = NowMs();
    while (!timers_.empty() && timers_.begin()->first <= now) {
        auto node = timers_.extract(timers_.begin());
        Timer& timer = node.mapped();
        if (timer.periodMs > 0) {
            // Re-arm first: the callback may cancel its own timer.
            Callback callback = timer.callback;
            // The next deadline counts from now, so a late timer fires once rather than catching
            // up.
            node.key() = now + timer.periodMs;
            timerIndex_[timer.id] = timers_.insert(std::move(node));
            callback();
        } else {
            // The timer is removed from the index before the call, so a callback that cancels its
            // own timer does nothing.
            timerIndex_.erase(timer.id);
            timer.callback();
        }
    }
}

void EventLoop::RunPostedCallbacks()
{
    std::vector<Callback> batch;
    {
        std::lock_guard lock(postedMutex_);
        if (!postedPending_)
            return;
        // Swapping under the lock lets the callbacks run unlocked; callbacks posted in the
        // meantime wait for the next turn.
        batch.swap(posted_);
        postedPending_ = false;
    }
    for (Callback& callback : batch)
        callback();
}

void EventLoop::RunIdleHook()
{
    idlePending_ = idleHook_ ? idleHook_() : false;
}
