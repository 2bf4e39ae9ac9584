// The server's values in the settings store, their defaults, and the
// folders and addresses derived from them.
#pragma once

#include "settings/setting_table.h"
#include "settings/settings_problems.h"
#include "settings/settings_store.h"
#include "support/ip_address.h"
#include "support/ip_prefix.h"
#include "support/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kServerKey = "Software\\MorvaneUtilities\\WebServer";
inline constexpr std::string_view kProductVersion = "1.3.2.0";
inline constexpr std::string_view kServerNamePrefix = "KX-WebServer/";

// The process-wide store on the server's key.
SettingsStore& ServerRegistry();

// Values the command line sets for this run only, over the settings
// file's; none of them is ever written into it.
struct RunOverrides {
    std::optional<uint32_t> port;
    std::optional<std::string> bindingIp;
    std::optional<std::string> workingFolder;
    std::optional<uint32_t> captureDevice;
    std::optional<uint32_t> httpsPort;
    std::optional<std::string> tlsCertificate;
    std::optional<std::string> tlsPrivateKey;
};
RunOverrides& CommandLineOverrides();
// The folder this run serves, without a final "/": the command line's,
// else "WorkingFolder"; empty when neither is set.
std::string RunWorkingFolder();

// The port a fresh profile gets: 80 when this process may listen there,
// else 8080.
uint32_t DefaultPort();
// The HTTPS port offered when HTTPS is turned on: 443 when this process may
// listen there, else 8443.
uint32_t DefaultHttpsPort();

// How the access log writes its lines ("LogFormat"): 0 the server's own
// line, 1 the Combined Log Format that log readers take. Any other number
// counts as 0.
enum class LogFormat : uint32_t { Own = 0, Combined = 1 };
LogFormat LoadLogFormat(SettingsStore& store);

// How folder listings look ("ListingStyle"): 0 the classic page, 1 the
// table page. Missing, it is 0 in a profile that has run before, which
// keeps the page it always had, and 1 in a new one. Any other number
// counts as 0.
enum class ListingStyle : uint32_t { Classic = 0, Modern = 1 };
ListingStyle LoadListingStyle(SettingsStore& store);

// The copies the server document keeps while it runs.
struct ServerSettings {
    uint32_t port = setting::kPort.fallback;
    std::string bindingIp{setting::kBindingIp.fallback};
    std::string serverName;
    std::string statsApp{setting::kStatsApp.fallback};
    bool hostnameLookups = setting::kHostnameLookups.fallback;
    bool enableFileLogging = setting::kEnableFileLogging.fallback;
    bool usePhp = setting::kUsePhp.fallback;
    std::string phpLocation{setting::kPhpLocation.fallback};
    std::string hostBlockFile{setting::kHostBlockFile.fallback};
    uint32_t headerTimeoutSeconds = setting::kHeaderTimeout.fallback;
    uint32_t sendTimeoutSeconds = setting::kSendTimeout.fallback;
    uint32_t bodyTimeoutSeconds = setting::kBodyTimeout.fallback;
    uint32_t minBodyRate = setting::kMinBodyRate.fallback;
    uint32_t maxPrograms = setting::kMaxPrograms.fallback;
    uint32_t maxHitRecords = setting::kMaxHitRecords.fallback;
    uint32_t maxHitRecordBytes = setting::kMaxHitRecordBytes.fallback;
    uint32_t maxConnectionsPerAddress = setting::kMaxConnectionsPerAddress.fallback;
    bool keepAlive = setting::kKeepAlive.fallback;
    uint32_t keepAliveRequests = setting::kKeepAliveRequests.fallback;
    uint32_t keepAliveTimeoutSeconds = setting::kKeepAliveTimeout.fallback;
    std::vector<IpPrefix> trustedProxies;
    // "X-Forwarded-For" or "Forwarded", spelled so.
    std::string trustedProxyHeader{setting::kTrustedProxyHeader.fallback};
    uint32_t httpsPort = setting::kHttpsPort.fallback;
    std::string tlsCertificate{setting::kTlsCertificate.fallback};
    std::string tlsPrivateKey{setting::kTlsPrivateKey.fallback};
    bool redirectToHttps = setting::kRedirectToHttps.fallback;
};

// Loads, in the start order, every value the document reads at start
// (port, server name, statistics viewer, lookups, router, address, PHP,
// time limits, program cap, hit record bounds, connections per address,
// trusted proxies). The router values go to the process-wide copies.
void LoadStartSettings(ServerSettings& settings);
std::string DefaultServerName();

// The router flag and address, process-wide: the site address is needed
// where no document is at hand.
struct RouterSettings {
    bool behindFirewall = false;
    std::string firewall;
};
RouterSettings& Router();

// The port and address this run listens on: the settings, unless the
// command line or a value that cannot be used said otherwise. Kept by the
// server document; the site address is made from them.
struct ListenAddress {
    uint32_t port = 80;
    std::string bindingIp = "127.0.0.1";
};
ListenAddress& RunningAddress();
// The addresses of a binding ("127.0.0.1", "0.0.0.0", "127.0.0.1 ::1"),
// each once; entries that are no address to listen on are left out.
std::vector<IpAddress> BindingList(std::string_view bindingIp);
// An address a browser can open for the binding (an IPv6 one without
// brackets): its first address, or for a wildcard that takes IPv4 the
// machine's first non-loopback IPv4 address (127.0.0.1 without one), for
// an IPv6-only "::" "::1". The binding as it stands when it holds none.
std::string VisitableAddress(const std::string& bindingIp);

// The address visitors use, without a scheme. With a wildcard binding it is
// the machine's first address that is not a loopback one.
std::string GetSiteAddress();
// Every address the server can be reached at while it listens on
// `listened`, as "http://address[:port]/" (an IPv6 address in brackets),
// each once: a wildcard stands for the machine's addresses.
std::vector<std::string> ReachableUrls(const std::vector<IpAddress>& listened, uint32_t port);
// The same over HTTPS at `httpsPort`: "https://address[:port]/".
std::vector<std::string> ReachableHttpsUrls(const std::vector<IpAddress>& listened, uint32_t httpsPort);
// The site address for HTTPS at `httpsPort`: the site address's host with
// that port.
std::string HttpsSiteAddress(uint32_t httpsPort);
// The data folder, created with its parents (mode 0700) when it is missing;
// ends with "/". One that cannot be made is noted as a settings problem.
std::string GetDataFolder();
std::string GetLogFolder();
std::string GetHelpFolder();
