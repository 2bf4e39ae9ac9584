// Jobs run off the loop thread, in order; completions come back on it; an
// idle worker holds no thread.
#include "support/worker_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(WorkerThread, JobsRunElsewhereInOrderAndCompleteOnTheLoop)
{
    EventLoop loop;
    std::vector<int> done;
    std::thread::id loopThread = std::this_thread::get_id();
    {
        WorkerThread worker(loop);
        for (int i = 0; i < 5; ++i) {
            worker.Submit([&, i](const std::atomic<bool>&) -> WorkerThread::Completion {
                EXPECT_NE(std::this_thread::get_id(), loopThread);
                return [&, i] {
                    EXPECT_EQ(std::this_thread::get_id(), loopThread);
                    done.push_back(i);
                };
            });
        }
        for (int turn = 0; turn < 100 && done.size() < 5; ++turn)
            loop.RunOnce(100);
        EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4}));

        // After a pause the next job starts a thread again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        worker.Submit([&](const std::atomic<bool>&) -> WorkerThread::Completion { return [&] { done.push_back(5); }; });
        for (int turn = 0; turn < 100 && done.size() < 6; ++turn)
            loop.RunOnce(100);
        EXPECT_EQ(done.size(), 6u);

        // A completion still on its way when the worker goes is dropped.
        worker.Submit([&](const std::atomic<bool>&) -> WorkerThread::Completion { return [&] { done.push_back(7); }; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    loop.RunOnce(0);
    EXPECT_EQ(done.size(), 6u);
}
