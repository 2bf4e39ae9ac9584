// Whether this process may listen on a TCP port: ports below the system's
// unprivileged start (1024 unless net.ipv4.ip_unprivileged_port_start says
// otherwise) need root or the CAP_NET_BIND_SERVICE capability.
#pragma once

#include <cstdint>

bool MayListenOnPort(uint16_t port);
