// A thread for slow work the loop thread must not wait for (nginx's thread
// pool, with one thread): jobs run in the order given, and each job's
// completion runs on the loop thread through EventLoop::Post. The thread
// starts with the first job and ends when no job is left, so an idle
// server runs on its one thread.
#pragma once

#include "support/event_loop.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerThread {
public:
    // A job runs on the worker and returns its completion, which then runs
    // on the loop thread.
    using Job = std::function<EventLoop::Callback()>;

    explicit WorkerThread(EventLoop& loop) : loop_(loop) {}
    // Jobs not started are dropped; the one running is finished and joined.
    // Completions that reach the loop after this are not run.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // On the loop thread.
    void Submit(Job job);

private:
    void Work();

    EventLoop& loop_;
    std::mutex mutex_;
    std::deque<Job> jobs_;  // guarded by mutex_
    bool running_ = false;   // guarded by mutex_
    bool stopping_ = false;  // guarded by mutex_
    std::thread thread_;     // started and joined on the loop thread
    // Read on the loop thread only: gone with the worker.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
