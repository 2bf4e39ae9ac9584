#include "server/core/listening_set.h"

#include "server/engine/connection_set.h"
#include "server/engine/listener.h"
#include "support/event_loop.h"

#include <utility>

ListeningSet::ListeningSet(EventLoop& loop, ServerContext& context, ConnectionSet& connections,
                           const WatchedTlsContext* tls)
    : loop_(loop), context_(context), connections_(connections), tls_(tls)
{
}

ListeningSet::~ListeningSet() = default;

std::optional<ListenFailure> ListeningSet::Open(const std::vector<std::string>& addresses, uint16_t port)
{
    Close();
    for (const std::string& address : addresses) {
        auto listener = std::make_unique<Listener>(loop_, context_, connections_, tls_);
        int error = 0;
        if (!listener->Open(address, port, error)) {
            Close();
            return ListenFailure{address, error};
        }
        listeners_.push_back(std::move(listener));
    }
    return std::nullopt;
}

void ListeningSet::Close()
{
    listeners_.clear();
}

void ListeningSet::Drain(std::function<void()> drained, int64_t limitMs)
{
    Close();
    connections_.StopKeepingAlive();
    AwaitConnections(EventLoop::NowMs() + limitMs, std::move(drained));
}

void ListeningSet::AwaitConnections(int64_t deadlineMs, std::function<void()> drained)
{
    if (connections_.size() == 0 || EventLoop::NowMs() >= deadlineMs) {
        drained();
        return;
    }
    loop_.AddTimer(kDrainPollMs, [this, deadlineMs, drained = std::move(drained)]() mutable {
        AwaitConnections(deadlineMs, std::move(drained));
    });
}
