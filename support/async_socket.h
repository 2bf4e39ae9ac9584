// A non-blocking TCP socket driven by the event loop, with four notices:
// accept (listener), readable, writable and closed. The owner selects which
// notices it wants; a hang-up or error reaches the readable or writable
// handler while one of those is selected, so that the handler meets the
// failure in its own Receive or Send, and the closed handler otherwise;
// with only the closed notice selected, the peer's end of stream reaches it
// as well. With only the reset notice selected, a reset or error reaches the
// closed handler and the peer's end of stream does not: a peer that has
// said all it has to say may still wait for the answer.
#pragma once

#include "support/event_loop.h"
#include "support/ip_address.h"
#include "support/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>

class AsyncSocket : public EventLoop::Handler {
public:
    enum Notice : unsigned { kAccept = 1, kRead = 2, kWrite = 4, kClose = 8, kReset = 16 };

    explicit AsyncSocket(EventLoop& loop) : loop_(loop) {}
    ~AsyncSocket() override;
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // IPv6 "::" takes IPv4 clients too (seen as ::ffff:a.b.c.d), unless
    // IPv4 is listened on by a socket of its own at the same port.
    enum class Stack { Dual, Ipv6Only };
    // Creates a listening socket bound to address:port. On failure returns
    // false with the errno value in `error`.
    bool Listen(const IpAddress& address, uint16_t port, int backlog, Stack stack, int& error);
    // Takes one pending connection; an invalid descriptor with errno set
    // when none is pending or the accept failed.
    UniqueFd Accept(Endpoint& peer);
    // Makes a fresh socket own an accepted connection.
    void Adopt(UniqueFd connection, const Endpoint& peer);
    // The address and port this end is bound to; nothing when closed.
    std::optional<Endpoint> LocalEndpoint() const;
    bool AsyncSelect(unsigned notices);

    ssize_t Receive(void* buffer, size_t length);
    ssize_t Send(const void* buffer, size_t length);
    // Sends up to `count` bytes of a file from `offset`, advancing it.
    ssize_t SendFile(int fileFd, off_t& offset, size_t count);
    // Ends the sending side: the peer sees the end of the stream.
    void ShutDownSending();
    // TCP keep-alive probes after `idleSeconds` of silence, so that a peer
    // that has forgotten the connection is found by its reset.
    void ProbeWhenIdle(int idleSeconds);
    // Listener: report a connection only once its first bytes have arrived.
    void DeferAcceptUntilData(int seconds);
    void Close();

    int fd() const { return fd_.get(); }
    bool isOpen() const { return fd_.valid(); }
    const Endpoint& peerAddress() const { return peer_; }
    EventLoop& loop() const { return loop_; }

protected:
    virtual void OnAccept() {}
    virtual void OnReceive() {}
    virtual void OnSend() {}
    virtual void OnClose() {}

private:
    void OnEvents(uint32_t epollEvents) final;

    EventLoop& loop_;
    UniqueFd fd_;
    unsigned notices_ = 0;
    bool watched_ = false;
    Endpoint peer_;
};
