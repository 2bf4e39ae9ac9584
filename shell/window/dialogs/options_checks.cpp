/*
 * Parses and checks the Options dialog's fields without Qt types, returning a value or a message
 * for the dialog to show. Ports are parsed by hand, so signs, blanks and overlong text all fail.
 * The address check goes from empty, to unparsable, to unbindable, and stops at the first problem.
 * The address box's list is built from interface addresses that are filtered, listed once each and
 * headed by loopback.
 */
#include "shell/window/dialogs/options_checks.h"

#include "support/address_list.h"
#include "support/files.h"
#include "support/ip_addresses.h"
#include "support/text.h"
#include "support/tls/tls_credentials.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxPort = 65535;

// IPv4 addresses of non-loopback interfaces always qualify; IPv6 ones only when global or private
// in scope and stable.
bool IsListenable(const InterfaceAddress& entry)
{
    if (entry.loopbackInterface)
        return false;
    if (entry.address.IsIpv4())
        return true;
    const AddressScope scope = entry.address.Scope();
    return (scope == AddressScope::Global || scope == AddressScope::Private) && entry.IsStable();
}

}  // namespace

std::optional<uint32_t> ParsePort(std::string_view text)
{
    // Text longer than five characters is rejected before the loop, so the value stays at most
    // 99999 and cannot overflow.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    // Zero is no port here, and "65536" parses but fails the upper bound.
    if (port == 0 || port > kMaxPort)
        return std::nullopt;
    return port;
}

std::optional<uint32_t> ParseHttpsPort(std::string_view text, uint32_t httpPort)
{
    // Only the exact text "0" turns HTTPS off; "00" goes through ParsePort and fails as zero.
    if (text == "0")
        return 0;
    std::optional<uint32_t> port = ParsePort(text);
    // A clash with the HTTP port is refused; unparsable text gives nullopt through the same
    // return.
    if (port && *port == httpPort)
        return std::nullopt;
    return port;
}

std::string TlsFilesProblem(const std::string& certificate, const std::string& key, time_t now)
{
    if (certificate.empty() && key.empty())
        return {};
    // A key cannot be used without a certificate, and the message names the key file.
    if (certificate.empty())
        return "Give the certificate for the key " + key + ", or neither for a certificate the server makes itself.";
    std::string error;
    // An empty key means it is read from the certificate's own file, so both paths passed are the
    // certificate.
    if (!LoadTlsCredentials({certificate, key.empty() ? certificate : key}, now, error))
        return error;
    return {};
}

AddressCheck CheckBindingAddresses(std::string_view text, BindProbe canBind)
{
    if (TrimView(text).empty())
        return {AddressProblem::Empty, "Please choose the IP address on which the server listens"};
    BindingAddresses binding = ParseBindingAddresses(text);
    if (!binding.problems.empty())
        return {AddressProblem::NotAnAddress, binding.problems.front()};
    // Stops at the first address the probe rejects; when no probe is given, CanBind is used.
    for (const IpAddress& address : binding.addresses)
        if (!(canBind ? canBind : CanBind)(address))
            return {AddressProblem::NotOwn,
                    "\"" + address.ToString() + "\" is not an address of this machine: the server cannot listen on it"};
    return {};
}

std::vector<std::string> ListenableAddresses(const std::vector<InterfaceAddress>& addresses)
{
    std::vector<std::string> texts;
    for (const InterfaceAddress& entry : addresses) {
        if (!IsListenable(entry))
            continue;
        std::string text = entry.address.ToString();
        // An address found twice, for example on two interfaces, is kept only at its first
        // position.
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<std::string> AddressBoxEntries(const std::vector<std::string>& ownAddresses)
{
    // Loopback always comes first, and an own address equal to it is not repeated.
    std::vector<std::string> entries{std::string(kLoopbackAddress)};
    for (const std::string& address : ownAddresses)
        if (std::find(entries.begin(), entries.end(), address) == entries.end())
            entries.push_back(address);
    return entries;
}

int AddressEntryFor(const std::vector<std::string>& entries, std::string_view current)
{
    // An empty current address selects nothing, rather than matching the first entry by an empty
    // prefix.
    if (current.empty())
        return -1;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const std::string& entry) { return EqualsIgnoreCase(entry, current); });
    if (found == entries.end())
        found = std::find_if(entries.begin(), entries.end(),
                             [&](const std::string& entry) { return StartsWithIgnoreCase(entry, current); });
    return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

bool IsPickableProgram(const std::string& path)
{
    return !path.empty() && FileExists(path) && !IsDirectory(path);
}
