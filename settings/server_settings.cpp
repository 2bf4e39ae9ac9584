#include "settings/server_settings.h"

#include "settings/profile_folders.h"
#include "support/files.h"
#include "support/interface_addresses.h"
#include "support/port_privilege.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

SettingsStore& ServerRegistry()
{
    static SettingsStore store(kServerKey);
    return store;
}

namespace {

std::vector<std::string>& Problems()
{
    static std::vector<std::string> problems;
    return problems;
}

std::vector<std::string>& ProblemsNoted()
{
    static std::vector<std::string> noted;  // every problem ever noted, so each is told once
    return noted;
}

const char* TypeWritten(SettingsStore::EntryState state, bool wantDword)
{
    if (state == SettingsStore::EntryState::Unreadable)
        return wantDword ? "cannot be read: a number is written dword:XXXXXXXX, in hexadecimal"
                         : "cannot be read: a text is written in double quotes";
    return wantDword ? "should be a number, written dword:XXXXXXXX in hexadecimal, not a text in quotes"
                     : "should be a text in double quotes, not a dword";
}

template <typename T>
T LoadValue(SettingsStore& store, std::string_view name, T fallback, const std::string& fallbackText)
{
    T value = fallback;
    SettingsStore::EntryRead read = store.ReadEntry(name, value);
    if (read.state == SettingsStore::EntryState::Missing) {
        store.PutEntry(name, value);
    } else if (read.state != SettingsStore::EntryState::Found) {
        NoteSettingsProblem(SettingsLineText(read.lineNumber, name) + " " +
                            TypeWritten(read.state, std::is_same_v<T, uint32_t>) +
                            "; it is left as it stands and " + fallbackText + " is used for this run");
        value = fallback;
    }
    return value;
}

}  // namespace

uint32_t LoadDword(SettingsStore& store, std::string_view name, uint32_t fallback)
{
    return LoadValue<uint32_t>(store, name, fallback, std::to_string(fallback));
}

std::string LoadString(SettingsStore& store, std::string_view name, std::string_view fallback)
{
    return LoadValue<std::string>(store, name, std::string(fallback), "\"" + std::string(fallback) + "\"");
}

LogFormat LoadLogFormat(SettingsStore& store)
{
    return LoadDword(store, "LogFormat", 0) == 1 ? LogFormat::Combined : LogFormat::Own;
}

void NoteSettingsProblem(std::string text)
{
    std::vector<std::string>& noted = ProblemsNoted();
    if (std::find(noted.begin(), noted.end(), text) != noted.end())
        return;
    noted.push_back(text);
    Problems().push_back(std::move(text));
}

std::vector<std::string> TakeSettingsProblems()
{
    return std::exchange(Problems(), {});
}

std::string SettingsLineText(size_t lineNumber, std::string_view name)
{
    return profile::SettingsFilePath() + ":" + std::to_string(lineNumber) + ": \"" + std::string(name) + "\"";
}

RunOverrides& CommandLineOverrides()
{
    static RunOverrides overrides;
    return overrides;
}

std::string RunWorkingFolder()
{
    std::string folder;
    if (const std::optional<std::string>& root = CommandLineOverrides().workingFolder)
        folder = *root;
    else
        ServerRegistry().GetEntry("WorkingFolder", folder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

uint32_t DefaultPort()
{
    constexpr uint16_t kWebPort = 80;
    constexpr uint16_t kUserWebPort = 8080;
    return MayListenOnPort(kWebPort) ? kWebPort : kUserWebPort;
}

ListenAddress& RunningAddress()
{
    static ListenAddress address;
    return address;
}

bool IsWildcardAddress(std::string_view bindingIp) { return bindingIp == "0.0.0.0"; }

std::string VisitableAddress(const std::string& bindingIp)
{
    if (!IsWildcardAddress(bindingIp))
        return bindingIp;
    std::string own = FirstNonLoopbackIpv4();
    return own.empty() ? "127.0.0.1" : own;
}

std::string DefaultServerName()
{
    return std::string(kServerNamePrefix) + std::string(kProductVersion);
}

RouterSettings& Router()
{
    static RouterSettings router;
    return router;
}

namespace {

constexpr uint32_t kHighestPort = 65535;

// "Port", refused outside 1-65535 like a value of the wrong type.
uint32_t LoadPort(SettingsStore& store)
{
    uint32_t fallback = DefaultPort();
    uint32_t port = LoadDword(store, "Port", fallback);
    if (port >= 1 && port <= kHighestPort)
        return port;
    uint32_t stored = 0;
    SettingsStore::EntryRead read = store.ReadEntry("Port", stored);
    char text[160];
    std::snprintf(text, sizeof text,
                  " is %u (dword:%08x, read as hexadecimal), outside 1-65535; it is left as it stands and %u is "
                  "used for this run",
                  stored, stored, fallback);
    NoteSettingsProblem(SettingsLineText(read.lineNumber, "Port") + text);
    return fallback;
}

bool IsDottedIpv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// "BindingIp": a dotted IPv4 address only, until IPv6 is served.
std::string LoadBindingIp(SettingsStore& store)
{
    constexpr std::string_view kFallback = "127.0.0.1";
    std::string address = LoadString(store, "BindingIp", kFallback);
    if (IsDottedIpv4(address))
        return address;
    std::string value;
    SettingsStore::EntryRead read = store.ReadEntry("BindingIp", value);
    const char* what = address.find(':') != std::string::npos
                           ? ", an IPv6 address; this server listens on IPv4 only."
                           : ", not an IPv4 address in dotted form.";
    NoteSettingsProblem(SettingsLineText(read.lineNumber, "BindingIp") + " is \"" + address + "\"" + what +
                        " Write \"0.0.0.0\" for every IPv4 address of the machine, one of its addresses, or "
                        "\"127.0.0.1\" for this machine only. It is left as it stands and 127.0.0.1 is used for "
                        "this run");
    return std::string(kFallback);
}

}  // namespace

void LoadStartSettings(ServerSettings& settings)
{
    SettingsStore& store = ServerRegistry();
    if (std::string problem = SettingsStore::SettingsFileProblem(); !problem.empty())
        NoteSettingsProblem(std::move(problem));
    const RunOverrides& overrides = CommandLineOverrides();
    settings.port = overrides.port ? *overrides.port : LoadPort(store);

    // A name left at its default follows the program's version.
    std::string fallback = DefaultServerName();
    settings.serverName = LoadString(store, "ServerName", fallback);
    if (settings.serverName.starts_with(kServerNamePrefix) && settings.serverName != fallback) {
        settings.serverName = fallback;
        store.PutEntry("ServerName", fallback);
    }

    settings.statsApp = LoadString(store, "StatsApp", "Notepad.exe");
    settings.hostnameLookups = LoadDword(store, "HostnameLookups", 0) != 0;

    RouterSettings& router = Router();
    router.behindFirewall = LoadDword(store, "BehindFirewall", 0) == 1;
    if (router.behindFirewall)
        router.firewall = LoadString(store, "Firewall", "127.0.0.1");

    settings.bindingIp = overrides.bindingIp ? *overrides.bindingIp : LoadBindingIp(store);
    RunningAddress() = {settings.port, settings.bindingIp};

    settings.usePhp = LoadDword(store, "UsePHP", 0) == 1;
    settings.phpLocation.clear();
    if (settings.usePhp)
        settings.phpLocation = LoadString(store, "PHP-Location", "");

    settings.headerTimeoutSeconds =
        LoadDword(store, "HeaderTimeout", kDefaultHeaderTimeoutSeconds);
    settings.sendTimeoutSeconds = LoadDword(store, "SendTimeout", kDefaultSendTimeoutSeconds);
    settings.bodyTimeoutSeconds = LoadDword(store, "BodyTimeout", kDefaultBodyTimeoutSeconds);
    settings.minBodyRate = LoadDword(store, "MinBodyRate", kDefaultMinBodyRate);
    settings.maxPrograms = LoadDword(store, "MaxPrograms", kDefaultMaxPrograms);
    settings.maxHitRecords = LoadDword(store, "MaxHitRecords", kDefaultMaxHitRecords);
    settings.maxHitRecordBytes = LoadDword(store, "MaxHitRecordBytes", kDefaultMaxHitRecordBytes);
    settings.maxConnectionsPerAddress =
        LoadDword(store, "MaxConnectionsPerAddress", kDefaultMaxConnectionsPerAddress);
    settings.keepAlive = LoadDword(store, "KeepAlive", 1) != 0;
    settings.keepAliveRequests = LoadDword(store, "KeepAliveRequests", kDefaultKeepAliveRequests);
    settings.keepAliveTimeoutSeconds = LoadDword(store, "KeepAliveTimeout", kDefaultKeepAliveTimeoutSeconds);
}

namespace {

std::string WithPort(const std::string& address, uint32_t port)
{
    return port == 80 ? address : address + ":" + std::to_string(port);
}

// The folders of the profile hold the password database: only the owner
// may look in.
std::string EnsureFolder(const std::string& parent, std::string_view leaf)
{
    constexpr mode_t kOwnerOnly = 0700;
    std::string folder = JoinPath(parent, leaf) + "/";
    if (!MakeDirectories(folder, kOwnerOnly))
        NoteSettingsProblem("Cannot create the folder " + folder + ": " + std::strerror(errno));
    return folder;
}

}  // namespace

std::string GetSiteAddress()
{
    const RouterSettings& router = Router();
    if (router.behindFirewall)
        return router.firewall;
    const ListenAddress& running = RunningAddress();
    return WithPort(VisitableAddress(running.bindingIp), running.port);
}

std::vector<std::string> ReachableUrls()
{
    const ListenAddress& running = RunningAddress();
    std::vector<std::string> addresses{running.bindingIp};
    if (IsWildcardAddress(running.bindingIp))
        addresses = InterfaceIpv4Addresses();
    std::vector<std::string> urls;
    for (const std::string& address : addresses)
        urls.push_back("http://" + WithPort(address, running.port) + "/");
    return urls;
}

std::string GetDataFolder() { return EnsureFolder(profile::DataDir(), "WebServer"); }

std::string GetLogFolder() { return EnsureFolder(profile::LogDir(), "WebServer"); }

std::string GetHelpFolder() { return profile::HelpDir() + "WebServer/"; }
