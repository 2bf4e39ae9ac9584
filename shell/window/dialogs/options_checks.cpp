#include "shell/window/dialogs/options_checks.h"

#include "support/files.h"
#include "support/ip_addresses.h"
#include "support/text.h"
#include "support/tls/tls_credentials.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

constexpr uint32_t kMaxPort = 65535;

bool IsDottedIpv4(std::string_view text)
{
    in_addr parsed{};
    return ::inet_pton(AF_INET, std::string(text).c_str(), &parsed) == 1;
}

}  // namespace

std::optional<uint32_t> ParsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > kMaxPort)
        return std::nullopt;
    return port;
}

std::optional<uint32_t> ParseHttpsPort(std::string_view text, uint32_t httpPort)
{
    if (text == "0")
        return 0;
    std::optional<uint32_t> port = ParsePort(text);
    if (port && *port == httpPort)
        return std::nullopt;
    return port;
}

std::string TlsFilesProblem(const std::string& certificate, const std::string& key, time_t now)
{
    if (certificate.empty() && key.empty())
        return {};
    if (certificate.empty())
        return "Give the certificate for the key " + key + ", or neither for a certificate the server makes itself.";
    std::string error;
    if (!LoadTlsCredentials({certificate, key.empty() ? certificate : key}, now, error))
        return error;
    return {};
}

AddressProblem CheckBindingAddress(std::string_view address, BindProbe canBind)
{
    if (address.empty())
        return AddressProblem::Empty;
    if (!IsDottedIpv4(address))
        return AddressProblem::NotIpv4;
    if (!(canBind ? canBind : CanBindIpv4)(address))
        return AddressProblem::NotOwn;
    return AddressProblem::None;
}

std::string AddressProblemText(AddressProblem problem, std::string_view address)
{
    const std::string quoted = "\"" + std::string(address) + "\"";
    switch (problem) {
    case AddressProblem::Empty:
        return "Please choose the IP address on which the server listens";
    case AddressProblem::NotIpv4:
        return quoted + " is not an IP address such as 127.0.0.1";
    case AddressProblem::NotOwn:
        return quoted + " is not an address of this machine: the server cannot listen on it";
    case AddressProblem::None:
        break;
    }
    return {};
}

std::vector<std::string> AddressBoxEntries(const std::vector<std::string>& ownAddresses)
{
    std::vector<std::string> entries{std::string(kLoopbackAddress)};
    for (const std::string& address : ownAddresses)
        if (std::find(entries.begin(), entries.end(), address) == entries.end())
            entries.push_back(address);
    return entries;
}

int AddressEntryFor(const std::vector<std::string>& entries, std::string_view current)
{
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
