// Where the server listens: a listener on each of its addresses that can be
// opened, closed together, and the drain that stops accepting and
// gives the connections in flight a while to finish.
#pragma once

#include "support/ip_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ConnectionSet;
class EventLoop;
class Listener;
class ServerContext;
class WatchedTlsContext;

// The address that could not be listened on, and the errno value why.
struct ListenFailure {
    std::string address;
    int error = 0;
};

class ListeningSet {
public:
    // How long a drain waits for connections in flight, and how often it looks.
    static constexpr int64_t kDrainLimitMs = 5000;
    static constexpr int64_t kDrainPollMs = 50;

    // With `tls`, the listeners serve HTTPS with its context.
    ListeningSet(EventLoop& loop, ServerContext& context, ConnectionSet& connections,
                 const WatchedTlsContext* tls = nullptr);
    ~ListeningSet();
    ListeningSet(const ListeningSet&) = delete;
    ListeningSet& operator=(const ListeningSet&) = delete;

    // Listens on each address at `port`, after closing what listened
    // before, so the same port can be taken again. Returns the addresses
    // that cannot be listened on; the others listen. "::" takes IPv4
    // clients as well, unless an IPv4 address is in the list.
    std::vector<ListenFailure> Open(const std::vector<IpAddress>& addresses, uint16_t port);
    void Close();
    bool listening() const { return !listeners_.empty(); }
    // The addresses listened on, in the order given.
    const std::vector<IpAddress>& addresses() const { return addresses_; }

    // Stops accepting, then runs `drained` once no connection is left or
    // `limitMs` has passed, whichever comes first.
    void Drain(std::function<void()> drained, int64_t limitMs = kDrainLimitMs);

private:
    void AwaitConnections(int64_t deadlineMs, std::function<void()> drained);

    EventLoop& loop_;
    ServerContext& context_;
    ConnectionSet& connections_;
    const WatchedTlsContext* tls_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<IpAddress> addresses_;
};
