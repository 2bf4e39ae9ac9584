// The program's one event loop: epoll (level-triggered) for descriptors,
// timers, callbacks posted from other threads, and an idle hook.
//
// One turn: nearest timer -> epoll_wait for at most that long -> descriptor
// handlers -> expired timers -> posted callbacks -> idle hook -> objects
// released during the turn are deleted (and, if there were any, the next
// turn runs the idle hook without waiting). The loop can run by itself (Run) or
// be driven from another loop on the same thread: watch fd() for
// readability, call RunOnce(0) when it is readable, and arm a timer for
// NextWaitMs().
#pragma once

#include "support/unique_fd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class EventLoop {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void OnEvents(uint32_t epollEvents) = 0;
    };

    using Callback = std::function<void()>;
    using TimerId = uint64_t;
    enum class Repeat { Once, Periodic };

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    bool valid() const { return epoll_.valid() && wakeup_.valid(); }
    int fd() const { return epoll_.get(); }

    // A handler watches one descriptor. Unwatch before closing the
    // descriptor: epoll keeps watching one that a started program still
    // holds a copy of. Events already fetched for a handler that is no
    // longer watched are dropped.
    bool Watch(int fd, Handler* handler, uint32_t epollEvents);
    bool Rewatch(int fd, Handler* handler, uint32_t epollEvents);
    void Unwatch(int fd);

    TimerId AddTimer(int64_t delayMs, Callback callback, Repeat repeat = Repeat::Once);
    void CancelTimer(TimerId id);

    // Safe from any thread: runs the callback on the loop thread.
    void Post(Callback callback);

    // Called once per turn; returns true while more idle work is waiting,
    // which makes the next wait return at once.
    void SetIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }

    // Deletes the handler at the end of the current turn, so that events
    // later in the same batch never reach freed memory.
    void DeleteLater(Handler* handler) { doomed_.emplace_back(handler); }

    // One turn; maxWaitMs < 0 waits until the nearest timer or event.
    void RunOnce(int maxWaitMs = -1);
    // Turns until Quit; returns the exit code given to Quit.
    int Run();
    void Quit(int exitCode);
    bool quitting() const { return quitting_; }
    int exitCode() const { return exitCode_; }

    // How long the loop may sleep now: 0 when work is waiting, -1 for ever.
    int NextWaitMs() const;

    static int64_t NowMs();  // monotonic milliseconds

private:
    struct Timer {
        TimerId id;
        int64_t periodMs;
        Callback callback;
    };
    class WakeupHandler;

    void RunExpiredTimers();
    void RunPostedCallbacks();
    void RunIdleHook();

    UniqueFd epoll_;
    UniqueFd wakeup_;  // eventfd written by Post
    std::unique_ptr<Handler> wakeupHandler_;
    std::unordered_map<int, Handler*> watched_;  // descriptor -> its handler
    // Handlers unwatched while the current batch of events is handed out:
    // the rest of the batch skips them.
    std::unordered_set<Handler*> unwatchedInBatch_;

    std::multimap<int64_t, Timer> timers_;  // by deadline
    std::unordered_map<TimerId, std::multimap<int64_t, Timer>::iterator> timerIndex_;
    TimerId nextTimerId_ = 1;

    std::mutex postedMutex_;
    std::vector<Callback> posted_;
    bool postedPending_ = false;  // guarded by postedMutex_

    std::function<bool()> idleHook_;
    bool idlePending_ = false;
    std::vector<std::unique_ptr<Handler>> doomed_;

    bool quitting_ = false;
    int exitCode_ = 0;
};
