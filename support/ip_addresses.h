// The machine's IPv4 addresses, as the address watcher needs them.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Dotted IPv4 addresses of the interfaces that are up, in the kernel's
// interface order, each address once. Loopback interfaces are left out:
// nobody else can reach the machine through them. Nothing when the
// interfaces cannot be read.
std::optional<std::vector<std::string>> EnumIPs();
