/*
 * Decides whether binding a TCP port will be allowed: ports at or above the kernel's unprivileged
 * start are open to anyone, and lower ones need an effective user id of 0 or CAP_NET_BIND_SERVICE
 * in the effective capability set.
 */
#include "support/port_privilege.h"

#include "support/file_store.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>

namespace {

constexpr uint16_t kClassicUnprivilegedStart = 1024;

uint32_t UnprivilegedPortStart()
{
    FileRead read = ReadWholeFile("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    // When the file cannot be read or from_chars fails, start keeps 1024, since a failed
    // from_chars leaves its output untouched.
    uint32_t start = kClassicUnprivilegedStart;
    if (read.status == ReadStatus::Ok)
        std::from_chars(read.text.data(), read.text.data() + read.text.size(), start);
    return start;
}

bool HasBindServiceCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return data[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective & CAP_TO_MASK(CAP_NET_BIND_SERVICE);
}

}  // namespace

bool MayListenOnPort(uint16_t port)
{
    return port >= UnprivilegedPortStart() || ::geteuid() == 0 || HasBindServiceCapability();
}
