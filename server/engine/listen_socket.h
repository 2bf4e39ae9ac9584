// The listening socket: accepts connections and starts a CRequestSocket for
// each. Out of descriptors, it stops accepting for a moment instead of
// spinning on the pending connection.
#pragma once

#include "support/async_socket.h"

#include <cstdint>
#include <string_view>

class ConnectionSet;
class ServerContext;

class CListenWebSocket : public AsyncSocket {
public:
    CListenWebSocket(EventLoop& loop, ServerContext& document, ConnectionSet& connections);
    ~CListenWebSocket() override;

    // False with the errno value in `error` when the address cannot be bound.
    bool Open(std::string_view address, uint16_t port, int& error);

private:
    void OnAccept() override;
    void PauseAccepting();

    ServerContext& document_;
    ConnectionSet& connections_;
    EventLoop::TimerId resumeTimer_ = 0;
};
