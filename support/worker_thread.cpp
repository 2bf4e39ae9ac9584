/*
 * Runs jobs in order on a thread that exists only while jobs remain, and posts each completion
 * back to the owner. Work sets running_ false under the mutex as it quits, so a later Submit joins
 * that ending thread and starts a new one.
 */
#include "support/worker_thread.h"

WorkerThread::WorkerThread(EventLoop& loop)
    : WorkerThread([&loop](Completion completion) { loop.Post(std::move(completion)); })
{
}

WorkerThread::~WorkerThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    if (thread_.joinable())
        thread_.join();
}

void WorkerThread::Submit(Job job)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (running_)
        return;
    // A thread that found no work has said so and is ending: join it first.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = std::thread([this] { Work(); });
}

void WorkerThread::Work()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || jobs_.empty()) {
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Completion completion = job(stopping_);
        if (stopping_ || !completion)
            continue;
        // The weak pointer expires with this object, so a completion that reaches the owner's
        // thread after destruction does nothing.
        post_([alive = std::weak_ptr<bool>(alive_), completion = std::move(completion)] {
            if (!alive.expired())
                completion();
        });
    }
}
