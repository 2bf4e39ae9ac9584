// A thread for slow work its owner's thread must not wait for (nginx's
// thread pool, with one thread): jobs run in the order given, and each
// job's completion is handed back to the owner's thread. The thread starts
// with the first job and ends when no job is left, so an idle program runs
// on its one thread.
#pragma once

#include "support/event_loop.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class WorkerThread {
public:
    using Completion = std::function<void()>;
    // Called on the worker: carries a completion to the owner's thread.
    using Post = std::function<void(Completion)>;
    // Runs on the worker and returns its completion. `cancel` turns true
    // when the worker is going away, so a job stuck on the network can give up.
    using Job = std::function<Completion(const std::atomic<bool>& cancel)>;

    explicit WorkerThread(Post post) : post_(std::move(post)) {}
    // Completions run on the loop's thread.
    explicit WorkerThread(EventLoop& loop);
    // Jobs not started are dropped; the one running is told to cancel,
    // finished and joined. Completions not yet run are dropped.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // On the owner's thread.
    void Submit(Job job);

private:
    void Work();

    Post post_;
    std::mutex mutex_;
    std::deque<Job> jobs_;  // guarded by mutex_
    bool running_ = false;  // guarded by mutex_
    std::atomic<bool> stopping_{false};
    std::thread thread_;  // started and joined on the owner's thread
    // Read on the owner's thread only: gone with the worker.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
