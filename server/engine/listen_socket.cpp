/*
 * Opens a listening socket and, on each accept notice, accepts up to kAcceptsPerNotice
 * connections, handing each to a new CRequestSocket. When the process runs out of descriptors or
 * memory, accepting is switched off and a timer turns it back on after kAcceptRetryMs. The timer
 * callback captures this, so the destructor cancels any timer still pending.
 */
#include "server/engine/listen_socket.h"

#include "server/engine/limits.h"
#include "server/engine/request_socket.h"

#include <cerrno>

CListenWebSocket::CListenWebSocket(EventLoop& loop, ServerContext& document, ConnectionSet& connections)
    : AsyncSocket(loop), document_(document), connections_(connections)
{
}

CListenWebSocket::~CListenWebSocket()
{
    if (resumeTimer_)
        loop().CancelTimer(resumeTimer_);
}

bool CListenWebSocket::Open(std::string_view address, uint16_t port, int& error)
{
    if (!Listen(address, port, limits::kListenBacklog, error))
        return false;
    DeferAcceptUntilData(limits::kDeferAcceptSeconds);
    return true;
}

void CListenWebSocket::OnAccept()
{
    for (int i = 0; i < limits::kAcceptsPerNotice; ++i) {
        sockaddr_in peer;
        UniqueFd connection = Accept(peer);
        if (!connection) {
            // These resource errors are not among the retried ones below, so after pausing the
            // loop returns.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccepting();
            if (errno == ECONNABORTED || errno == EPROTO || errno == EINTR)
                continue;
            return;
        }
        auto* socket = new CRequestSocket(loop(), document_, connections_);
        socket->Start(std::move(connection), peer);
    }
}

void CListenWebSocket::PauseAccepting()
{
    // Level-triggered epoll would report the pending connection again at
    // once; wait for descriptors to free up instead of spinning.
    AsyncSelect(0);
    resumeTimer_ = loop().AddTimer(limits::kAcceptRetryMs, [this] {
        resumeTimer_ = 0;
        AsyncSelect(kAccept);
    });
}
