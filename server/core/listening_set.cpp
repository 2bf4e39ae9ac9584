/*
 * Keeps one Listener per address that opened, with addresses_ kept in step with listeners_. Open
 * replaces the whole set. Drain closes the set, then polls the connection set on the event loop
 * until it is empty or a deadline passes, and then runs the callback once.
 */
#include "server/core/listening_set.h"

#include "server/engine/connection_set.h"
#include "server/engine/listener.h"
#include "support/event_loop.h"

#include <algorithm>
#include <utility>

ListeningSet::ListeningSet(EventLoop& loop, ServerContext& context, ConnectionSet& connections,
                           const WatchedTlsContext* tls)
    : loop_(loop), context_(context), connections_(connections), tls_(tls)
{
}

ListeningSet::~ListeningSet() = default;

namespace {

AsyncSocket::Stack StackFor(const std::vector<IpAddress>& addresses)
{
    // With any IPv4 address in the list, IPv6 sockets are made Ipv6Only so that IPv4 clients go to
    // the IPv4 listeners; otherwise Dual lets "::" take IPv4 clients as well.
    const bool ipv4Too = std::any_of(addresses.begin(), addresses.end(),
                                     [](const IpAddress& address) { return address.IsIpv4(); });
    return ipv4Too ? AsyncSocket::Stack::Ipv6Only : AsyncSocket::Stack::Dual;
}

}  // namespace

std::vector<ListenFailure> ListeningSet::Open(const std::vector<IpAddress>& addresses, uint16_t port)
{
    Close();
    const AsyncSocket::Stack stack = StackFor(addresses);
    std::vector<ListenFailure> failures;
    for (const IpAddress& address : addresses) {
        auto listener = std::make_unique<Listener>(loop_, context_, connections_, tls_);
        int error = 0;
        // A listener that fails to open is destroyed at the end of the iteration, and only opened
        // addresses enter addresses_, so both vectors stay the same length.
        if (!listener->Open(address, port, stack, error)) {
            failures.push_back({address.ToString(), error});
            continue;
        }
        listeners_.push_back(std::move(listener));
        addresses_.push_back(address);
    }
    return failures;
}

void ListeningSet::Close()
{
    listeners_.clear();
    addresses_.clear();
}

void ListeningSet::Drain(std::function<void()> drained, int64_t limitMs)
{
    Close();
    connections_.StopKeepingAlive();
    // The deadline is fixed once here. For example, with now at 10000 and a limit of 5000, drained
    // runs at the first poll at or after 15000 if connections remain.
    AwaitConnections(EventLoop::NowMs() + limitMs, std::move(drained));
}

void ListeningSet::AwaitConnections(int64_t deadlineMs, std::function<void()> drained)
{
    // The check comes before any timer, so with no connections drained runs at once, inside the
    // Drain call.
    if (connections_.size() == 0 || EventLoop::NowMs() >= deadlineMs) {
        drained();
        return;
    }
    // Each poll is a one-shot timer that re-arms itself by recursion; the callback is moved along
    // from poll to poll so it runs exactly once.
    loop_.AddTimer(kDrainPollMs, [this, deadlineMs, drained = std::move(drained)]() mutable {
        AwaitConnections(deadlineMs, std::move(drained));
    });
}
