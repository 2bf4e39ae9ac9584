// A thread that runs blocking jobs (sending mail) one after another, so the
// window never waits for a mail server; each result is handed to `post`,
// which carries it back to the owner's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class MailWorker {
public:
    using Post = std::function<void(std::function<void()>)>;
    // Runs on the worker; `cancel` turns true when the worker is shutting down.
    using Job = std::function<std::function<void()>(const std::atomic<bool>& cancel)>;

    explicit MailWorker(Post post);
    // Cancels the running job, drops the waiting ones and joins the thread.
    ~MailWorker();
    MailWorker(const MailWorker&) = delete;
    MailWorker& operator=(const MailWorker&) = delete;

    // `job` returns what to run on the owner's thread once it is done.
    void Submit(Job job);

private:
    void Run();

    Post post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
