#include "settings/server_settings.h"

#include "settings/profile_folders.h"
#include "support/files.h"
#include "support/interface_addresses.h"
#include "support/port_privilege.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

SettingsStore& ServerRegistry()
{
    static SettingsStore store(kServerKey);
    return store;
}

LogFormat LoadLogFormat(SettingsStore& store)
{
    return Load(store, setting::kLogFormat) == 1 ? LogFormat::Combined : LogFormat::Own;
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
        folder = Read(ServerRegistry(), setting::kWorkingFolder);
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

uint32_t DefaultHttpsPort()
{
    constexpr uint16_t kHttpsPort = 443;
    constexpr uint16_t kUserHttpsPort = 8443;
    return MayListenOnPort(kHttpsPort) ? kHttpsPort : kUserHttpsPort;
}

ListenAddress& RunningAddress()
{
    static ListenAddress address;
    return address;
}

bool IsWildcardAddress(std::string_view bindingIp)
{
    return bindingIp == "0.0.0.0";
}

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

// A port setting, refused outside lowest-65535 like a value of the wrong type.
uint32_t LoadPortSetting(SettingsStore& store, const NumberSetting& setting, uint32_t fallback, uint32_t lowest)
{
    uint32_t port = Load(store, setting, fallback);
    if (port >= lowest && port <= kHighestPort)
        return port;
    uint32_t stored = 0;
    SettingsStore::EntryRead read = store.ReadEntry(setting.name, stored);
    char text[160];
    std::snprintf(text, sizeof text,
                  " is %u (dword:%08x, read as hexadecimal), outside %u-65535; it is left as it stands and %u is "
                  "used for this run",
                  stored, stored, lowest, fallback);
    NoteSettingsProblem(SettingsLineText(store.FilePath(), read.lineNumber, setting.name) + text);
    return fallback;
}

uint32_t LoadPort(SettingsStore& store)
{
    return LoadPortSetting(store, setting::kPort, DefaultPort(), 1);
}

// "HttpsPort": 0 turns HTTPS off, so a wrong value does too.
uint32_t LoadHttpsPort(SettingsStore& store)
{
    return LoadPortSetting(store, setting::kHttpsPort, setting::kHttpsPort.fallback, 0);
}

bool IsDottedIpv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// "BindingIp": a dotted IPv4 address only, until IPv6 is served.
std::string LoadBindingIp(SettingsStore& store)
{
    std::string address = Load(store, setting::kBindingIp);
    if (IsDottedIpv4(address))
        return address;
    std::string value;
    SettingsStore::EntryRead read = store.ReadEntry(setting::kBindingIp.name, value);
    const char* what = address.find(':') != std::string::npos ? ", an IPv6 address; this server listens on IPv4 only."
                                                              : ", not an IPv4 address in dotted form.";
    NoteSettingsProblem(SettingsLineText(store.FilePath(), read.lineNumber, setting::kBindingIp.name) + " is \"" +
                        address + "\"" + what +
                        " Write \"0.0.0.0\" for every IPv4 address of the machine, one of its addresses, or "
                        "\"127.0.0.1\" for this machine only. It is left as it stands and 127.0.0.1 is used for "
                        "this run");
    return std::string(setting::kBindingIp.fallback);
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
    settings.serverName = Load(store, setting::kServerName, fallback);
    if (settings.serverName.starts_with(kServerNamePrefix) && settings.serverName != fallback) {
        settings.serverName = fallback;
        Save(store, setting::kServerName, fallback);
    }

    settings.statsApp = Load(store, setting::kStatsApp);
    settings.hostnameLookups = Load(store, setting::kHostnameLookups);

    RouterSettings& router = Router();
    router.behindFirewall = Load(store, setting::kBehindFirewall);
    if (router.behindFirewall)
        router.firewall = Load(store, setting::kFirewall);

    settings.bindingIp = overrides.bindingIp ? *overrides.bindingIp : LoadBindingIp(store);
    RunningAddress() = {settings.port, settings.bindingIp};

    settings.usePhp = Load(store, setting::kUsePhp);
    settings.phpLocation.clear();
    if (settings.usePhp)
        settings.phpLocation = Load(store, setting::kPhpLocation);

    settings.headerTimeoutSeconds = Load(store, setting::kHeaderTimeout);
    settings.sendTimeoutSeconds = Load(store, setting::kSendTimeout);
    settings.bodyTimeoutSeconds = Load(store, setting::kBodyTimeout);
    settings.minBodyRate = Load(store, setting::kMinBodyRate);
    settings.maxPrograms = Load(store, setting::kMaxPrograms);
    settings.maxHitRecords = Load(store, setting::kMaxHitRecords);
    settings.maxHitRecordBytes = Load(store, setting::kMaxHitRecordBytes);
    settings.maxConnectionsPerAddress = Load(store, setting::kMaxConnectionsPerAddress);
    settings.keepAlive = Load(store, setting::kKeepAlive);
    settings.keepAliveRequests = Load(store, setting::kKeepAliveRequests);
    settings.keepAliveTimeoutSeconds = Load(store, setting::kKeepAliveTimeout);
    settings.httpsPort = overrides.httpsPort ? *overrides.httpsPort : LoadHttpsPort(store);
    settings.tlsCertificate = overrides.tlsCertificate ? *overrides.tlsCertificate
                                                       : Load(store, setting::kTlsCertificate);
    settings.tlsPrivateKey = overrides.tlsPrivateKey ? *overrides.tlsPrivateKey : Load(store, setting::kTlsPrivateKey);
    settings.redirectToHttps = Load(store, setting::kRedirectToHttps);
}

namespace {

constexpr uint32_t kHttpPort = 80;
constexpr uint32_t kHttpsPort = 443;

std::string WithPort(const std::string& address, uint32_t port, uint32_t schemePort = kHttpPort)
{
    return port == schemePort ? address : address + ":" + std::to_string(port);
}

std::vector<std::string> UrlsAt(std::string_view scheme, uint32_t port, uint32_t schemePort)
{
    const ListenAddress& running = RunningAddress();
    std::vector<std::string> addresses{running.bindingIp};
    if (IsWildcardAddress(running.bindingIp))
        addresses = InterfaceIpv4Addresses();
    std::vector<std::string> urls;
    for (const std::string& address : addresses)
        urls.push_back(std::string(scheme) + "://" + WithPort(address, port, schemePort) + "/");
    return urls;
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
    return UrlsAt("http", RunningAddress().port, kHttpPort);
}

std::vector<std::string> ReachableHttpsUrls(uint32_t httpsPort)
{
    return UrlsAt("https", httpsPort, kHttpsPort);
}

std::string HttpsSiteAddress(uint32_t httpsPort)
{
    std::string site = GetSiteAddress();
    // An IPv6 address in brackets has colons of its own.
    const size_t colon = site.rfind(':');
    if (colon != std::string::npos && site.find(']', colon) == std::string::npos)
        site.resize(colon);
    return WithPort(site, httpsPort, kHttpsPort);
}

std::string GetDataFolder()
{
    return EnsureFolder(profile::DataDir(), "WebServer");
}

std::string GetLogFolder()
{
    return EnsureFolder(profile::LogDir(), "WebServer");
}

std::string GetHelpFolder()
{
    return profile::HelpDir() + "WebServer/";
}
