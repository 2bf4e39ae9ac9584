/*
 * Reads the machine's interface addresses by opening a NETLINK_ROUTE socket and asking the kernel
 * for two dumps: first every link, kept in a map by index with its name and flags, then every
 * address, each matched to its link by that index. Addresses whose link is down, or missing from
 * the link dump, are dropped. A dump the kernel marks as interrupted is redone from the start on a
 * fresh socket, up to kDumpAttempts times, while any failure ends the read at once. The two text
 * helpers at the end turn an unreadable interface list into an empty one.
 */
#include "support/interface_addresses.h"

#include "support/unique_fd.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

// Enough for the pages of a dump the kernel sends at once.
constexpr size_t kReceiveBytes = 64 * 1024;
// A dump that an address change interrupted is read again, this often.
constexpr int kDumpAttempts = 3;

// The part of a link's dump entry that its addresses need: the name from IFLA_IFNAME and
// ifi_flags, read for IFF_UP and IFF_LOOPBACK.
struct Link {
    std::string name;
    unsigned flags = 0;
};

// A request header followed by its fixed body; the union fits either body, and only the part
// counted in nlmsg_len is sent.
struct DumpRequest {
    nlmsghdr header;
    union {
        ifinfomsg link;
        ifaddrmsg address;
    } body;
};

// Interrupted means the dump reached its end but the kernel flagged a change during it, so its
// contents may not agree with each other.
enum class DumpResult { Done, Interrupted, Failed };

// Sends a dump request and hands each answer message to `each`.
DumpResult Dump(int fd, uint16_t type, uint32_t sequence, const std::function<void(const nlmsghdr&)>& each)
{
    // Zeroing leaves the body's family at 0 (AF_UNSPEC), so the dump covers every family.
    DumpRequest request{};
    // The header plus only the body of this request: 16 + 16 = 32 bytes for RTM_GETLINK, 16 + 8 =
    // 24 for RTM_GETADDR.
    request.header.nlmsg_len = NLMSG_LENGTH(type == RTM_GETLINK ? sizeof(ifinfomsg) : sizeof(ifaddrmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    // A zero nl_pid addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return DumpResult::Failed;

    std::vector<char> buffer(kReceiveBytes);
    bool interrupted = false;
    for (;;) {
        // One receive can carry several messages; the loop keeps reading until NLMSG_DONE, and an
        // error or an empty read fails the dump.
        ssize_t received = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            return DumpResult::Failed;
        auto length = static_cast<unsigned>(received);
        // NLMSG_OK checks that what remains holds a whole message as its header states it, and
        // NLMSG_NEXT takes that message off `length`.
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            // The socket serves both dumps, told apart by sequence 1 and 2; answers to another
            // sequence are passed over.
            if (message->nlmsg_seq != sequence)
                continue;
            // Any error answer fails the whole read, with no retry.
            if (message->nlmsg_type == NLMSG_ERROR)
                return DumpResult::Failed;
            // Sticky: one interrupted part marks the whole dump, though the remaining messages
            // still go to `each`.
            interrupted = interrupted || (message->nlmsg_flags & NLM_F_DUMP_INTR);
            if (message->nlmsg_type == NLMSG_DONE)
                return interrupted ? DumpResult::Interrupted : DumpResult::Done;
            each(*message);
        }
    }
}

// Calls `each` with the type and payload of every attribute of a message
// whose fixed part is `bodySize` bytes.
template <typename Each>
void ForEachAttribute(const nlmsghdr& message, size_t bodySize, Each each)
{
    // Signed, so a message shorter than its fixed part gives a negative length that RTA_OK
    // rejects; e.g. nlmsg_len 60 for an address leaves 60 - 24 = 36 bytes of attributes.
    int length = static_cast<int>(message.nlmsg_len) - static_cast<int>(NLMSG_LENGTH(bodySize));
    for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(NLMSG_DATA(&message)) +
                                                           NLMSG_ALIGN(bodySize));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        each(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
}

void ReadLink(const nlmsghdr& message, std::unordered_map<int, Link>& links)
{
    if (message.nlmsg_type != RTM_NEWLINK)
        return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    // operator[] creates the entry, so a link without IFLA_IFNAME is kept with an empty name.
    Link& link = links[info->ifi_index];
    link.flags = info->ifi_flags;
    ForEachAttribute(message, sizeof(ifinfomsg), [&](uint16_t type, const void* data, size_t size) {
        if (type == IFLA_IFNAME)
            link.name.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
    });
}

std::optional<InterfaceAddress> ReadAddress(const nlmsghdr& message, const std::unordered_map<int, Link>& links)
{
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    auto link = links.find(static_cast<int>(info->ifa_index));
    if (message.nlmsg_type != RTM_NEWADDR || link == links.end() || !(link->second.flags & IFF_UP))
        return std::nullopt;
    // IFA_LOCAL is the machine's own end of a point-to-point link, where
    // IFA_ADDRESS names the peer.
    const void* address = nullptr;
    const void* local = nullptr;
    // The 8-bit ifa_flags first; an IFA_FLAGS attribute, 32 bits wide, replaces them when present.
    uint32_t flags = info->ifa_flags;
    // An attribute of any other size is ignored, so a malformed address is never copied short.
    size_t addressSize = info->ifa_family == AF_INET ? 4 : 16;
    ForEachAttribute(message, sizeof(ifaddrmsg), [&](uint16_t type, const void* data, size_t size) {
        if (type == IFA_ADDRESS && size == addressSize)
            address = data;
        else if (type == IFA_LOCAL && size == addressSize)
            local = data;
        else if (type == IFA_FLAGS && size == sizeof flags)
            std::memcpy(&flags, data, sizeof flags);
    });
    // Falls back to IFA_ADDRESS when the message has no IFA_LOCAL.
    const void* own = local ? local : address;
    if (!own || (info->ifa_family != AF_INET && info->ifa_family != AF_INET6))
        return std::nullopt;

    InterfaceAddress entry;
    if (info->ifa_family == AF_INET) {
        uint32_t networkOrder;
        // The attribute is in network order; bytes c0 00 02 01 become 0xC0000201 in host order.
        std::memcpy(&networkOrder, own, sizeof networkOrder);
        entry.address = IpAddress::Ipv4(ntohl(networkOrder));
    } else {
        IpAddress::Bytes bytes;
        std::memcpy(bytes.data(), own, bytes.size());
        entry.address = IpAddress::FromBytes(bytes);
    }
    entry.prefixLength = info->ifa_prefixlen;
    entry.interfaceName = link->second.name;
    entry.loopbackInterface = link->second.flags & IFF_LOOPBACK;
    entry.temporary = flags & IFA_F_TEMPORARY;
    entry.deprecated = flags & IFA_F_DEPRECATED;
    // A failed duplicate check also counts as tentative, so such an address is never IsStable.
    entry.tentative = flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED);
    return entry;
}

// Links are dumped first because addresses are only kept when their link is known and up; an
// unfinished link dump skips the address dump.
DumpResult ReadOnce(std::vector<InterfaceAddress>& addresses)
{
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return DumpResult::Failed;
    std::unordered_map<int, Link> links;
    DumpResult result = Dump(fd.get(), RTM_GETLINK, 1, [&](const nlmsghdr& message) { ReadLink(message, links); });
    if (result != DumpResult::Done)
        return result;
    return Dump(fd.get(), RTM_GETADDR, 2, [&](const nlmsghdr& message) {
        if (std::optional<InterfaceAddress> entry = ReadAddress(message, links))
            addresses.push_back(std::move(*entry));
    });
}

}  // namespace

std::optional<std::vector<InterfaceAddress>> ReadInterfaceAddresses()
{
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
        // A fresh vector each attempt, so entries from an interrupted dump never mix with a later
        // one.
        std::vector<InterfaceAddress> addresses;
        DumpResult result = ReadOnce(addresses);
        if (result == DumpResult::Done)
            return addresses;
        if (result == DumpResult::Failed)
            return std::nullopt;
    }
    // Reached only after every attempt was interrupted.
    return std::nullopt;
}

std::vector<std::string> InterfaceIpv4Addresses()
{
    std::vector<std::string> texts;
    // An unreadable interface list is treated as having no addresses.
    for (const InterfaceAddress& entry : ReadInterfaceAddresses().value_or(std::vector<InterfaceAddress>{}))
        if (entry.address.IsIpv4())
            texts.push_back(entry.address.ToString());
    return texts;
}

std::string FirstNonLoopbackIpv4()
{
    // Goes by the text prefix "127.", which covers all of 127/8; the first other address in kernel
    // order wins.
    for (std::string& address : InterfaceIpv4Addresses())
        if (!address.starts_with("127."))
            return address;
    return {};
}
