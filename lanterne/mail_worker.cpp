/*
 * One thread drains a queue that Submit fills under a mutex and signals through a condition
 * variable; the function each job returns is handed to post_. The destructor empties the queue and
 * raises stopping_, which both ends the loop and serves as the running job's cancel flag.
 */
#include "lanterne/mail_worker.h"

// thread_ is declared last, so every member Run uses exists before the thread starts.
MailWorker::MailWorker(Post post) : post_(std::move(post)), thread_([this] { Run(); }) {}

MailWorker::~MailWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void MailWorker::Submit(Job job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void MailWorker::Run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so Submit and the destructor are not held up by a slow
        // send. A result that arrives while stopping is dropped, never posted.
        std::function<void()> finish = job(stopping_);
        if (!stopping_)
            post_(std::move(finish));
    }
}
