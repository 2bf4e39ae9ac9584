// The listening socket: accepts connections and starts a Connection for
// each, unless the client's address holds as many as it may already and
// none of them is idle or still sending its head. Out of descriptors, it
// closes idle connections, then those that have waited longest without
// sending a whole head; with none to close, it stops accepting for a moment
// instead of spinning on the pending connection. An HTTPS listener starts
// each connection with the TLS context in use at the time.
#pragma once

#include "support/async_socket.h"

#include <cstdint>

class ConnectionSet;
class ServerContext;
class WatchedTlsContext;

class Listener : public AsyncSocket {
public:
    Listener(EventLoop& loop, ServerContext& document, ConnectionSet& connections,
             const WatchedTlsContext* tls = nullptr);
    ~Listener() override;

    // False with the errno value in `error` when the address cannot be bound.
    bool Open(const IpAddress& address, uint16_t port, Stack stack, int& error);

private:
    void OnAccept() override;
    void KeepDescriptorsFree(int newest);
    void PauseAccepting();

    ServerContext& document_;
    ConnectionSet& connections_;
    const WatchedTlsContext* tls_;
    EventLoop::TimerId resumeTimer_ = 0;
    int64_t descriptorLimit_ = 0;  // the process's, read when listening starts
};
