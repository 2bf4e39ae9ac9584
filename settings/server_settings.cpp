/*
 * Loads the server's start settings from the settings store, with command-line overrides taking
 * precedence. From them it derives the addresses and URLs visitors can use. Process-wide state
 * lives in function-local statics: the store, the overrides, the router settings and the running
 * address. LoadStartSettings fills Router and RunningAddress, which GetSiteAddress and
 * HttpsSiteAddress read later, so it must run first. Unusable port, binding and proxy values are
 * reported with their settings-file line and replaced by a fallback for the run, while the stored
 * value is left as it stands.
 */
#include "settings/server_settings.h"

#include "settings/profile_folders.h"
#include "support/address_list.h"
#include "support/authority.h"
#include "support/files.h"
#include "support/interface_addresses.h"
#include "support/port_privilege.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

SettingsStore& ServerRegistry()
{
    // Constructed on the first call; every caller shares this one store.
    static SettingsStore store(kServerKey);
    return store;
}

LogFormat LoadLogFormat(SettingsStore& store)
{
    // Only a stored 1 selects Combined; any other value gives Own.
    return Load(store, setting::kLogFormat) == 1 ? LogFormat::Combined : LogFormat::Own;
}

ListingStyle LoadListingStyle(SettingsStore& store)
{
    // When kFirstTimeRun is already stored, a missing style falls back to 0 (Classic) instead of
    // the setting's own fallback; only 1 selects Modern.
    const uint32_t fallback = IsStored(store, setting::kFirstTimeRun) ? 0 : setting::kListingStyle.fallback;
    return Load(store, setting::kListingStyle, fallback) == 1 ? ListingStyle::Modern : ListingStyle::Classic;
}

RunOverrides& CommandLineOverrides()
{
    // Shared by every caller; LoadStartSettings reads it, so it must be filled before then.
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
    // Trailing slashes go but a lone "/" stays: "/srv/site//" becomes "/srv/site".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

uint32_t DefaultPort()
{
    constexpr uint16_t kWebPort = 80;
    constexpr uint16_t kUserWebPort = 8080;
    // 80 when this process may listen there, else 8080; the HTTPS pair below works the same way
    // with 443 and 8443.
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

std::vector<IpAddress> BindingList(std::string_view bindingIp)
{
    // The parse problems are dropped here; only the addresses that could be read remain.
    return ParseBindingAddresses(bindingIp).addresses;
}

namespace {

bool HasIpv4(const std::vector<IpAddress>& addresses)
{
    return std::any_of(addresses.begin(), addresses.end(), [](const IpAddress& address) { return address.IsIpv4(); });
}

// "::" takes IPv4 clients too, unless IPv4 has listeners of its own.
bool TakesIpv4(const IpAddress& wildcard, const std::vector<IpAddress>& binding)
{
    return wildcard.IsIpv4() || !HasIpv4(binding);
}

}  // namespace

std::string VisitableAddress(const std::string& bindingIp)
{
    const std::vector<IpAddress> binding = BindingList(bindingIp);
    // Text that yields no address is returned unchanged.
    if (binding.empty())
        return bindingIp;
    const IpAddress& first = binding.front();
    if (!first.IsUnspecified())
        return first.ToString();
    if (!TakesIpv4(first, binding))
        return "::1";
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
    // HTTP passes lowest 1 and HTTPS passes 0, so a stored 0 turns HTTPS off but is refused for
    // HTTP; 70000 is refused for both.
    if (port >= lowest && port <= kHighestPort)
        return port;
    uint32_t stored = 0;
    // The entry is read again only for its line number and raw value, which the message shows in
    // decimal and hex.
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
    // The setting's own fallback is used here, while LoadPort falls back to DefaultPort().
    return LoadPortSetting(store, setting::kHttpsPort, setting::kHttpsPort.fallback, 0);
}

std::string Sentences(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& problem : problems)
        text += (text.empty() ? "" : "; ") + problem;
    return text;
}

// A value some of whose entries cannot be used, told with its line.
void NoteProblems(SettingsStore& store, std::string_view name, const std::string& value,
                  const std::vector<std::string>& problems, std::string_view consequence)
{
    std::string stored;
    SettingsStore::EntryRead read = store.ReadEntry(name, stored);
    NoteSettingsProblem(SettingsLineText(store.FilePath(), read.lineNumber, name) + " is \"" + value +
                        "\": " + Sentences(problems) + std::string(consequence));
}

// "BindingIp": one address or several, IPv4 or IPv6.
std::string LoadBindingIp(SettingsStore& store)
{
    std::string address = Load(store, setting::kBindingIp);
    BindingAddresses binding = ParseBindingAddresses(address);
    // A single bad entry discards the whole value, unlike trusted proxies, where the usable
    // entries are kept.
    if (binding.problems.empty())
        return address;
    NoteProblems(store, setting::kBindingIp.name, address, binding.problems,
                 ". Write \"0.0.0.0\" for every IPv4 address of the machine, \"::\" for every address, one or more "
                 "of its addresses separated by blanks, or \"127.0.0.1\" for this machine only. It is left as it "
                 "stands and 127.0.0.1 is used for this run");
    return std::string(setting::kBindingIp.fallback);
}

// "TrustedProxies": the entries that are no address or prefix trust nobody.
std::vector<IpPrefix> LoadTrustedProxies(SettingsStore& store)
{
    const std::string text = Load(store, setting::kTrustedProxies);
    PrefixList proxies = ParsePrefixList(text);
    if (!proxies.problems.empty())
        NoteProblems(store, setting::kTrustedProxies.name, text, proxies.problems,
                     ". It is left as it stands; the other entries are trusted");
    return proxies.prefixes;
}

std::string LoadTrustedProxyHeader(SettingsStore& store)
{
    constexpr std::string_view kRfcHeader = "Forwarded";
    const std::string text = Load(store, setting::kTrustedProxyHeader);
    // "forwarded" in any case gives the canonical "Forwarded"; a value equal to the fallback
    // ignoring case is accepted silently, and anything else is noted.
    if (EqualsIgnoreCase(text, kRfcHeader))
        return std::string(kRfcHeader);
    const std::string fallback(setting::kTrustedProxyHeader.fallback);
    if (!EqualsIgnoreCase(text, fallback))
        NoteProblems(store, setting::kTrustedProxyHeader.name, text,
                     {"neither \"" + fallback + "\" nor \"" + std::string(kRfcHeader) + "\""},
                     ". It is left as it stands and " + fallback + " is read for this run");
    return fallback;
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
    // Any stored name beginning with the prefix other than the current default is replaced and
    // saved back, so a custom name must not begin with that prefix.
    if (settings.serverName.starts_with(kServerNamePrefix) && settings.serverName != fallback) {
        settings.serverName = fallback;
        Save(store, setting::kServerName, fallback);
    }

    settings.statsApp = Load(store, setting::kStatsApp);
    settings.hostnameLookups = Load(store, setting::kHostnameLookups);

    RouterSettings& router = Router();
    router.behindFirewall = Load(store, setting::kBehindFirewall);
    // Outside a firewall, router.firewall keeps whatever it already held.
    if (router.behindFirewall)
        router.firewall = Load(store, setting::kFirewall);

    settings.bindingIp = overrides.bindingIp ? *overrides.bindingIp : LoadBindingIp(store);
    // Set only after port and binding are final, because GetSiteAddress reads it.
    RunningAddress() = {settings.port, settings.bindingIp};

    settings.usePhp = Load(store, setting::kUsePhp);
    // Cleared so that a settings object loaded again has no location left while PHP is off.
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
    settings.trustedProxies = LoadTrustedProxies(store);
    settings.trustedProxyHeader = LoadTrustedProxyHeader(store);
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
    return FormatAuthority(address, port == schemePort ? std::nullopt : std::optional(static_cast<uint16_t>(port)));
}

// The addresses a wildcard stands for, loopback included; link-local
// IPv6 ones are left out, as a browser needs their interface named.
std::vector<std::string> WildcardAddresses(const IpAddress& wildcard, const std::vector<IpAddress>& listened)
{
    std::vector<std::string> texts;
    // When the interfaces cannot be read, the wildcard yields no address.
    for (const InterfaceAddress& entry : ReadInterfaceAddresses().value_or(std::vector<InterfaceAddress>{})) {
        const IpAddress& address = entry.address;
        const bool wanted = address.IsIpv4()
                                ? TakesIpv4(wildcard, listened)
                                : !wildcard.IsIpv4() && entry.IsStable() && address.Scope() != AddressScope::LinkLocal;
        if (wanted)
            texts.push_back(address.ToString());
    }
    return texts;
}

std::vector<std::string> UrlsAt(std::string_view scheme, const std::vector<IpAddress>& listened, uint32_t port,
                                uint32_t schemePort)
{
    std::vector<std::string> urls;
    auto add = [&](const std::string& address) {
        std::string url = std::string(scheme) + "://" + WithPort(address, port, schemePort) + "/";
        if (std::find(urls.begin(), urls.end(), url) == urls.end())
            urls.push_back(std::move(url));
    };
    for (const IpAddress& address : listened) {
        if (!address.IsUnspecified())
            add(address.ToString());
        else
            for (const std::string& each : WildcardAddresses(address, listened))
                add(each);
    }
    return urls;
}

// The folders of the profile hold the password database: only the owner
// may look in.
std::string EnsureFolder(const std::string& parent, std::string_view leaf)
{
    constexpr mode_t kOwnerOnly = 0700;
    std::string folder = JoinPath(parent, leaf) + "/";
    // A failure is only reported; the path is returned anyway.
    if (!MakeDirectories(folder, kOwnerOnly))
        NoteSettingsProblem("Cannot create the folder " + folder + ": " + std::strerror(errno));
    return folder;
}

}  // namespace

std::string GetSiteAddress()
{
    const RouterSettings& router = Router();
    // A router's IPv6 address typed bare goes in brackets; a name, an IPv4
    // address or one given with its port stands as typed.
    if (router.behindFirewall)
        return IpAddress::Parse(router.firewall) ? FormatAuthority(router.firewall, std::nullopt) : router.firewall;
    const ListenAddress& running = RunningAddress();
    // Without a firewall, the visitable listening address is used, with the port added unless it
    // is 80.
    return WithPort(VisitableAddress(running.bindingIp), running.port);
}

std::vector<std::string> ReachableUrls(const std::vector<IpAddress>& listened, uint32_t port)
{
    return UrlsAt("http", listened, port, kHttpPort);
}

std::vector<std::string> ReachableHttpsUrls(const std::vector<IpAddress>& listened, uint32_t httpsPort)
{
    return UrlsAt("https", listened, httpsPort, kHttpsPort);
}

std::string HttpsSiteAddress(uint32_t httpsPort)
{
    std::string site = GetSiteAddress();
    // An IPv6 address in brackets has colons of its own.
    const size_t colon = site.rfind(':');
    // A port is cut only when no "]" follows the last colon: "host:8080" becomes "host" and
    // "[::1]:8080" becomes "[::1]", while "[::1]" stays. Then ":8443" is added unless the port is
    // 443.
    if (colon != std::string::npos && site.find(']', colon) == std::string::npos)
        site.resize(colon);
    return httpsPort == kHttpsPort ? site : site + ":" + std::to_string(httpsPort);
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
    // Unlike the data and log folders, the help folder is not created here.
    return profile::HelpDir() + "WebServer/";
}
