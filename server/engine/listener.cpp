#include "server/engine/listener.h"

#include "server/engine/connection.h"
#include "server/engine/connection_set.h"
#include "server/engine/limits.h"
#include "support/signal_watch.h"
#include "support/tls/watched_tls_context.h"

#include <cerrno>

Listener::Listener(EventLoop& loop, ServerContext& document, ConnectionSet& connections, const WatchedTlsContext* tls)
    : AsyncSocket(loop), document_(document), connections_(connections), tls_(tls)
{
}

Listener::~Listener()
{
    if (resumeTimer_)
        loop().CancelTimer(resumeTimer_);
}

bool Listener::Open(const IpAddress& address, uint16_t port, Stack stack, int& error)
{
    if (!Listen(address, port, limits::kListenBacklog, stack, error))
        return false;
    descriptorLimit_ = DescriptorLimit();
    DeferAcceptUntilData(limits::kDeferAcceptSeconds);
    return true;
}

namespace {

bool OutOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

void Listener::OnAccept()
{
    for (int i = 0; i < limits::kAcceptsPerNotice; ++i) {
        Endpoint peer;
        UniqueFd connection = Accept(peer);
        if (!connection) {
            if (OutOfResources(errno)) {
                if (connections_.CloseToMakeRoom(limits::kDescriptorsKeptFree) > 0)
                    continue;
                PauseAccepting();
                return;
            }
            if (errno == ECONNABORTED || errno == EPROTO || errno == EINTR)
                continue;
            return;
        }
        if (!connections_.MakeRoomFor(peer))
            continue;  // closed unanswered: that address holds enough already
        const TlsServerContext* context = tls_ ? tls_->current() : nullptr;
        if (tls_ && !context)
            continue;  // no certificate to offer: closed unanswered
        KeepDescriptorsFree(connection.get());
        auto* socket = new Connection(loop(), document_, connections_);
        socket->Start(std::move(connection), peer, context);
    }
}

// A new descriptor is the lowest one free, so the newest connection's tells
// how many are left at most. Connections kept idle go first, then clients
// that have not finished their head in all the time they have had, so that
// those who have are answered.
void Listener::KeepDescriptorsFree(int newest)
{
    const int64_t left = descriptorLimit_ - 1 - newest;
    if (left < limits::kDescriptorsKeptFree)
        connections_.CloseToMakeRoom(static_cast<size_t>(limits::kDescriptorsKeptFree - left));
}

void Listener::PauseAccepting()
{
    // Level-triggered epoll would report the pending connection again at
    // once; wait for descriptors to free up instead of spinning.
    AsyncSelect(0);
    resumeTimer_ = loop().AddTimer(limits::kAcceptRetryMs, [this] {
        resumeTimer_ = 0;
        AsyncSelect(kAccept);
    });
}
