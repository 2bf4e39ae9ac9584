// Ending the mail worker while a message hangs on a silent server.
#include "lanterne/smtp_session.h"
#include "support/unique_fd.h"
#include "support/worker_thread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Results posted by the worker, run later by the test as the window would.
struct PostedQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> posted;

    WorkerThread::Post Poster()
    {
        return [this](std::function<void()> run) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(run));
        };
    }
    size_t RunAll()
    {
        std::lock_guard lock(mutex);
        for (auto& run : posted)
            run();
        return std::exchange(posted, {}).size();
    }
};

// A server that accepts connections and never says a word.
struct SilentServer {
    SilentServer()
    {
        listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener.get(), 4);
        socklen_t length = sizeof address;
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    UniqueFd listener;
    uint16_t port = 0;
};

}  // namespace

// A server that hangs holds only the worker: the owner goes on, and
// shutting down cancels the transfer instead of waiting out the timeout.
TEST(SmtpShutdown, CancelsAMessageStuckOnAHangingServer)
{
    SilentServer server;
    PostedQueue queue;
    std::promise<void> started;
    auto worker = std::make_unique<WorkerThread>(queue.Poster());
    SmtpSettings smtp;
    smtp.server = "127.0.0.1";
    smtp.port = server.port;
    smtp.from = "me@home.example";
    worker->Submit([&](const std::atomic<bool>& cancel) {
        started.set_value();
        SendResult result = SendOverSmtp(smtp, "", {"ann@x.org", "s", "b"}, cancel);
        return std::function<void()>([result] { ADD_FAILURE() << "posted after shutdown: " << result.answer; });
    });
    started.get_future().wait();
    worker.reset();  // returns once curl notices the cancel, long before its timeout
    EXPECT_EQ(queue.RunAll(), 0u);
}
