// The floor for small requests: one thread, one level-triggered epoll loop
// that does what any HTTP server must for one request per connection and
// nothing more: accept, read the request, check its request line, send a
// proper answer (status, Date, Content-Type, Content-Length, and the same
// 1 KiB page from memory), close. Like Kx_WebServer it defers accepting
// until the request has arrived and reads it at once, asking epoll only when
// it has not; closing a socket leaves epoll by itself. No files, no log. The
// benchmarks put the server's CPU per request beside this one's.
//
// Usage: kx_bare_epoll PORT   (listens on 127.0.0.1)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr size_t kPageBytes = 1024;
constexpr int kBacklog = 4096;
constexpr int kDeferAcceptSeconds = 2;

volatile std::sig_atomic_t g_stopping = 0;

int Listen(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    int seconds = kDeferAcceptSeconds;
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    return fd;
}

// "METHOD SP TARGET SP HTTP/x.y" up to the first line end.
bool IsRequestLine(std::string_view head)
{
    size_t end = head.find("\r\n");
    if (end == std::string_view::npos)
        return false;
    std::string_view line = head.substr(0, end);
    size_t method = line.find(' ');
    size_t target = method == std::string_view::npos ? method : line.find(' ', method + 1);
    return method > 0 && target != std::string_view::npos && target > method + 1 && line[method + 1] == '/' &&
           line.substr(target + 1).starts_with("HTTP/1.");
}

// The Date header's value, formatted once a second as servers do.
std::string_view DateNow()
{
    static time_t cachedSecond = -1;
    static char text[64];
    time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        tm utc;
        ::gmtime_r(&now, &utc);
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        cachedSecond = now;
    }
    return text;
}

void Answer(int client, std::string_view head, const std::string& page)
{
    std::string answer;
    answer.reserve(256 + page.size());
    if (IsRequestLine(head)) {
        answer.append("HTTP/1.1 200 OK\r\nDate: ").append(DateNow());
        answer.append("\r\nContent-Type: text/html\r\nContent-Length: ").append(std::to_string(page.size()));
        answer.append("\r\nConnection: close\r\n\r\n").append(page);
    } else {
        answer.append("HTTP/1.1 400 Bad Request\r\nDate: ").append(DateNow());
        answer.append("\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
}

// Reads what the client sent and answers it; false while nothing has
// arrived yet. A head split over several reads is not expected from the
// load generator: what one read gives is taken as the head.
bool Serve(int client, const std::string& page)
{
    char buffer[4096];
    ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EAGAIN)
        return false;
    if (got > 0)
        Answer(client, std::string_view(buffer, static_cast<size_t>(got)), page);
    ::close(client);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, [](int) { g_stopping = 1; });
    std::signal(SIGINT, [](int) { g_stopping = 1; });
    const std::string page(kPageBytes, 'x');
    int listener = Listen(std::atoi(argv[1]));
    int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{EPOLLIN, {.fd = listener}};
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);

    epoll_event ready[256];
    while (!g_stopping) {
        int count = ::epoll_wait(epoll, ready, 256, 1000);
        for (int i = 0; i < count; ++i) {
            int fd = ready[i].data.fd;
            if (fd != listener) {
                Serve(fd, page);
                continue;
            }
            sockaddr_in peer;  // taken as a server that logs its clients must
            socklen_t peerBytes = sizeof peer;
            int client;
            while ((client = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerBytes,
                                       SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                peerBytes = sizeof peer;
                if (Serve(client, page))
                    continue;
                epoll_event interest{EPOLLIN, {.fd = client}};
                ::epoll_ctl(epoll, EPOLL_CTL_ADD, client, &interest);
            }
        }
    }
    ::close(epoll);
    ::close(listener);
    return 0;
}
