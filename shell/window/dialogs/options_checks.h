// The Options dialog's checks and the address box's entries, apart from
// the dialog so that they run without a display.
#pragma once

#include "support/interface_addresses.h"
#include "support/ip_address.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kPortMessage = "Port must be between 0 and 65535";
inline constexpr std::string_view kOptionsMessageCaption = "Message";
inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";

// The port box's text as a port: decimal digits only, 1 to 65535.
std::optional<uint32_t> ParsePort(std::string_view text);

inline constexpr std::string_view kHttpsPortMessage =
    "HTTPS port must be between 0 (no HTTPS) and 65535, and not the HTTP port";
// The HTTPS port box's text: 0 (no HTTPS) to 65535, never `httpPort`.
std::optional<uint32_t> ParseHttpsPort(std::string_view text, uint32_t httpPort);
// Why HTTPS could not serve with the certificate and key boxes' files at
// `now`, naming the file; empty when it could. Both empty: the server's own
// certificate. A key left empty is looked for in the certificate's file.
std::string TlsFilesProblem(const std::string& certificate, const std::string& key, time_t now);

enum class AddressProblem { None, Empty, NotAnAddress, NotOwn };

using BindProbe = bool (*)(const IpAddress& address);

// What keeps the server from listening on the address box's text (one
// address or several, separated by blanks or commas): nothing, no address
// at all, an entry that is no address to listen on, or one this machine
// cannot bind (the probe; by default a real bind). The message names the
// entry; it is empty for None.
struct AddressCheck {
    AddressProblem problem = AddressProblem::None;
    std::string message;
};
AddressCheck CheckBindingAddresses(std::string_view text, BindProbe canBind = nullptr);

// The machine's addresses the server can be reached at from elsewhere:
// IPv4 ones of the interfaces other than loopback, and global and
// unique-local IPv6 ones that stay (link-local ones need their interface
// named; temporary ones change every day). In the order given, each once.
std::vector<std::string> ListenableAddresses(const std::vector<InterfaceAddress>& addresses);
// The address box's entries: "127.0.0.1", then the machine's own addresses.
std::vector<std::string> AddressBoxEntries(const std::vector<std::string>& ownAddresses);
// The entry to select for the current binding address: the one equal to
// it, else the first that begins with it, ignoring case; -1 for none.
int AddressEntryFor(const std::vector<std::string>& entries, std::string_view current);

// Whether a file picked as a program can be taken: it exists and is not a folder.
bool IsPickableProgram(const std::string& path);
