#include "server/engine/host_names.h"

#include "server/engine/limits.h"
#include "support/event_loop.h"

#include <netdb.h>

#include <map>

namespace {

struct HostNameCache {
    std::map<std::string, std::string, std::less<>> names;
    int64_t emptiedAtMs = EventLoop::NowMs();
};

HostNameCache& Cache()
{
    static HostNameCache cache;
    return cache;
}

std::string ReverseLookup(const in_addr& address, const std::string& fallback)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    char name[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), sizeof peer, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return fallback;
    return name;
}

}  // namespace

std::string HostNameOf(const in_addr& address, const std::string& addressText)
{
    HostNameCache& cache = Cache();
    int64_t now = EventLoop::NowMs();
    if (now - cache.emptiedAtMs > limits::kHostCacheLifetimeMs) {
        cache.names.clear();
        cache.emptiedAtMs = now;
    }
    auto found = cache.names.find(addressText);
    if (found != cache.names.end())
        return found->second;
    std::string name = ReverseLookup(address, addressText);
    cache.names.emplace(addressText, name);
    return name;
}
