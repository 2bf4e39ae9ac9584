// The floor for small requests: one thread, one level-triggered epoll loop
// that answers every request with the same 1 KiB page from memory, then
// closes. No parsing beyond the end of the head, no files, no log. The
// benchmarks put the server's CPU per request beside this one's.
//
// Usage: kx_bare_epoll PORT   (listens on 127.0.0.1)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPageBytes = 1024;
constexpr int kBacklog = 4096;

volatile std::sig_atomic_t stopping = 0;

std::string FixedAnswer()
{
    std::string body(kPageBytes, 'x');
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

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
    return fd;
}

// Reads what the client sent; answers once the head is complete. A head
// split over several reads is not expected from the load generator: a
// read without the blank line is taken as the whole head all the same.
void Serve(int epoll, int client, const std::string& answer)
{
    char buffer[4096];
    ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EAGAIN)
        return;
    if (got > 0)
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, client, nullptr);
    ::close(client);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    const std::string answer = FixedAnswer();
    int listener = Listen(std::atoi(argv[1]));
    int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{EPOLLIN, {.fd = listener}};
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);

    epoll_event ready[256];
    while (!stopping) {
        int count = ::epoll_wait(epoll, ready, 256, 1000);
        for (int i = 0; i < count; ++i) {
            int fd = ready[i].data.fd;
            if (fd != listener) {
                Serve(epoll, fd, answer);
                continue;
            }
            int client;
            while ((client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                epoll_event interest{EPOLLIN, {.fd = client}};
                ::epoll_ctl(epoll, EPOLL_CTL_ADD, client, &interest);
            }
        }
    }
    ::close(epoll);
    ::close(listener);
    return 0;
}
