/*
 * Tests of EventLoop timers, cross-thread posting, the idle hook, driving the loop from another
 * poll through its descriptor, and events of handlers unwatched mid-batch. Each test builds its
 * own loop and stops it with Quit, a turn limit or a bounded RunOnce.
 */
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(EventLoop, TimersFireInDeadlineOrderAndCanBeCancelled)
{
    EventLoop loop;
    std::vector<int> fired;
    loop.AddTimer(30, [&] { fired.push_back(3); });
    loop.AddTimer(10, [&] { fired.push_back(1); });
    // AddTimer returns the id that CancelTimer takes; cancelling before Run means 2 never appears.
    auto cancelled = loop.AddTimer(20, [&] { fired.push_back(2); });
    loop.CancelTimer(cancelled);
    loop.AddTimer(40, [&] { loop.Quit(7); });
    // Run returns the value passed to Quit, here 7 from the last timer.
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

TEST(EventLoop, PeriodicTimerRepeatsUntilCancelled)
{
    EventLoop loop;
    int ticks = 0;
    EventLoop::TimerId id = 0;
    // The callback captures id by reference and id is set before Run starts, so cancelling from
    // inside its own callback on the third tick must stop further repeats.
    id = loop.AddTimer(
        1,
        [&] {
            if (++ticks == 3) {
                loop.CancelTimer(id);
                loop.Quit(0);
            }
        },
        EventLoop::Repeat::Periodic);
    loop.Run();
    EXPECT_EQ(ticks, 3);
}

TEST(EventLoop, CallbacksPostedFromOtherThreadsRunOnTheLoopThread)
{
    EventLoop loop;
    const auto loopThread = std::this_thread::get_id();
    std::atomic<int> ran = 0;
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            for (int j = 0; j < 100; ++j)
                loop.Post([&] {
                    EXPECT_EQ(std::this_thread::get_id(), loopThread);
                    if (++ran == 400)
                        loop.Quit(0);
                });
        });
    // Run may start while the posters are still posting; it returns only when the 400th callback,
    // 4 threads × 100 posts, calls Quit.
    loop.Run();
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(ran, 400);
}

TEST(EventLoop, IdleHookRunsEachTurnAndAsksForMore)
{
    EventLoop loop;
    int steps = 0;
    // The hook's return says whether more idle work waits: true for its first four calls, false on
    // the fifth.
    loop.SetIdleHook([&] { return ++steps < 5; });
    loop.RunOnce(0);
    // The hook returned true, so the next wait is zero instead of a sleep.
    EXPECT_EQ(loop.NextWaitMs(), 0);  // more idle work waits: no sleeping
    while (steps < 5)
        loop.RunOnce();
    // Once the hook returns false and no timer is pending, the wait is -1: no deadline.
    EXPECT_EQ(loop.NextWaitMs(), -1);
}

TEST(EventLoop, CanBeDrivenFromAnotherLoopThroughItsDescriptor)
{
    EventLoop loop;
    bool ran = false;
    std::thread poster([&] { loop.Post([&] { ran = true; }); });
    poster.join();
    // What a foreign loop does: wait for the descriptor, then one turn.
    pollfd ready{loop.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 1000), 1);
    loop.RunOnce(0);
    EXPECT_TRUE(ran);
}

namespace {

// Counts its events; on its first one it unwatches its partner, as a
// handler that closes another connection would.
struct PairedHandler : EventLoop::Handler {
    EventLoop* loop = nullptr;
    int fd = -1;
    PairedHandler* partner = nullptr;
    bool watched = true;
    int events = 0;
    void OnEvents(uint32_t) override
    {
        ++events;
        // The flag keeps a handler from unwatching its partner twice if it gets more than one
        // event.
        if (partner->watched) {
            loop->Unwatch(partner->fd);
            partner->watched = false;
        }
    }
};

}  // namespace

TEST(EventLoop, EventsOfAHandlerUnwatchedEarlierInTheSameBatchAreDropped)
{
    EventLoop loop;
    int first[2];
    int second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    UniqueFd ends[] = {UniqueFd(first[0]), UniqueFd(first[1]), UniqueFd(second[0]), UniqueFd(second[1])};
    PairedHandler a;
    PairedHandler b;
    a.loop = b.loop = &loop;
    a.fd = first[0];
    b.fd = second[0];
    a.partner = &b;
    b.partner = &a;
    ASSERT_TRUE(loop.Watch(a.fd, &a, EPOLLIN));
    ASSERT_TRUE(loop.Watch(b.fd, &b, EPOLLIN));
    ASSERT_EQ(::write(first[1], "x", 1), 1);
    ASSERT_EQ(::write(second[1], "x", 1), 1);
    // Both pipes are readable before the turn, so one batch holds both events; whichever handler
    // runs first unwatches the other, and the loop must drop the event it already fetched for that
    // handler, leaving one event in total.
    loop.RunOnce(100);  // both are ready in one batch: only the first one handled runs
    EXPECT_EQ(a.events + b.events, 1);
}
