#include "support/async_socket.h"

#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

uint32_t EpollMaskFor(unsigned notices)
{
    uint32_t mask = 0;
    if (notices & (AsyncSocket::kAccept | AsyncSocket::kRead))
        mask |= EPOLLIN;
    if (notices & AsyncSocket::kWrite)
        mask |= EPOLLOUT;
    // Watching for the close alone: the peer's FIN is the closed notice too
    // (with readable selected, the read meets it instead).
    if (notices == AsyncSocket::kClose)
        mask |= EPOLLRDHUP;
    return mask;  // hang-up and error are always reported
}

}  // namespace

AsyncSocket::~AsyncSocket()
{
    Close();
}

bool AsyncSocket::Listen(const IpAddress& address, uint16_t port, int backlog, Stack stack, int& error)
{
    const SocketAddress local = ToSocketAddress(address, port);
    UniqueFd fd(::socket(local.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    int on = 1;
    // Set either way: the system's default for IPv6 sockets is a setting of
    // the machine's own (net.ipv6.bindv6only).
    int v6Only = stack == Stack::Ipv6Only ? 1 : 0;
    if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (local.family() == AF_INET6 &&
         ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) != 0) ||
        ::bind(fd.get(), local.get(), local.length) != 0 || ::listen(fd.get(), backlog) != 0) {
        error = errno;
        return false;
    }
    fd_ = std::move(fd);
    return AsyncSelect(kAccept);
}

UniqueFd AsyncSocket::Accept(Endpoint& peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    UniqueFd connection(
        ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection)
        peer = FromSocketAddress(reinterpret_cast<sockaddr*>(&address), length).value_or(Endpoint{});
    return connection;
}

void AsyncSocket::Adopt(UniqueFd connection, const Endpoint& peer)
{
    fd_ = std::move(connection);
    peer_ = peer;
}

std::optional<Endpoint> AsyncSocket::LocalEndpoint() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (!fd_ || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    return FromSocketAddress(reinterpret_cast<sockaddr*>(&address), length);
}

bool AsyncSocket::AsyncSelect(unsigned notices)
{
    if (!fd_)
        return false;
    if (watched_ && notices == notices_)
        return true;
    notices_ = notices;
    if (watched_)
        return loop_.Rewatch(fd_.get(), this, EpollMaskFor(notices));
    watched_ = loop_.Watch(fd_.get(), this, EpollMaskFor(notices));
    return watched_;
}

ssize_t AsyncSocket::Receive(void* buffer, size_t length)
{
    return ::recv(fd_.get(), buffer, length, 0);
}

ssize_t AsyncSocket::Send(const void* buffer, size_t length)
{
    return ::send(fd_.get(), buffer, length, MSG_NOSIGNAL);
}

ssize_t AsyncSocket::SendFile(int fileFd, off_t& offset, size_t count)
{
    return ::sendfile(fd_.get(), fileFd, &offset, count);
}

void AsyncSocket::ShutDownSending()
{
    if (fd_)
        ::shutdown(fd_.get(), SHUT_WR);
}

void AsyncSocket::ProbeWhenIdle(int idleSeconds)
{
    int on = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_KEEPINTVL, &idleSeconds, sizeof idleSeconds);
}

void AsyncSocket::DeferAcceptUntilData(int seconds)
{
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
}

void AsyncSocket::Close()
{
    // Removed from epoll before the close: a started program may hold a copy
    // of the descriptor until it execs, and epoll forgets a descriptor only
    // once every copy is closed, so its events would reach a freed socket.
    if (watched_)
        loop_.Unwatch(fd_.get());
    fd_.reset();
    watched_ = false;
    notices_ = 0;
}

void AsyncSocket::OnEvents(uint32_t events)
{
    if (!fd_)
        return;  // closed earlier in the same batch of events
    const uint32_t failed = events & (EPOLLERR | EPOLLHUP);
    if ((events & EPOLLIN || failed) && (notices_ & (kAccept | kRead))) {
        if (notices_ & kAccept)
            OnAccept();
        else
            OnReceive();
        if (!fd_)
            return;
    }
    if ((events & EPOLLOUT || failed) && (notices_ & kWrite)) {
        OnSend();
        if (!fd_)
            return;
    }
    if (((failed || events & EPOLLRDHUP) && notices_ == kClose) || (failed && notices_ == kReset))
        OnClose();
}
