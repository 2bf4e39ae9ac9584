/*
 * Answers reverse lookups of client addresses from one process-wide map keyed by the address text;
 * once the map is older than the limit, the whole map is dropped, so names are looked up afresh.
 */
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

std::string ReverseLookup(const IpAddress& address, const std::string& fallback)
{
    const SocketAddress peer = ToSocketAddress(address, 0);
    char name[NI_MAXHOST];
    if (::getnameinfo(peer.get(), peer.length, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return fallback;
    return name;
}

}  // namespace

std::string HostNameOf(const IpAddress& address, const std::string& addressText)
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
    // A failed lookup is stored too, as the address text itself, so an address with no name is not
    // looked up again until the map is emptied.
    std::string name = ReverseLookup(address, addressText);
    cache.names.emplace(addressText, name);
    return name;
}
