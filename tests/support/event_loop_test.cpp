#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(EventLoop, TimersFireInDeadlineOrderAndCanBeCancelled)
{
    EventLoop loop;
    std::vector<int> fired;
    loop.AddTimer(30, [&] { fired.push_back(3); });
    loop.AddTimer(10, [&] { fired.push_back(1); });
    auto cancelled = loop.AddTimer(20, [&] { fired.push_back(2); });
    loop.CancelTimer(cancelled);
    loop.AddTimer(40, [&] { loop.Quit(7); });
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

TEST(EventLoop, PeriodicTimerRepeatsUntilCancelled)
{
    EventLoop loop;
    int ticks = 0;
    EventLoop::TimerId id = 0;
    id = loop.AddTimer(1, [&] {
        if (++ticks == 3) {
            loop.CancelTimer(id);
            loop.Quit(0);
        }
    }, EventLoop::Repeat::Periodic);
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
    loop.Run();
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(ran, 400);
}

TEST(EventLoop, IdleHookRunsEachTurnAndAsksForMore)
{
    EventLoop loop;
    int steps = 0;
    loop.SetIdleHook([&] { return ++steps < 5; });
    loop.RunOnce(0);
    EXPECT_EQ(loop.NextWaitMs(), 0);  // more idle work waits: no sleeping
    while (steps < 5)
        loop.RunOnce();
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
