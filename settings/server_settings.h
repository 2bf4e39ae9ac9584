// The server's values in the settings store, their defaults, and the
// folders and addresses derived from them.
#pragma once

#include "settings/setting_defaults.h"
#include "settings/settings_store.h"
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

// Reads a value into a variable holding the default; a missing value is
// written back with the default at once. A value of the wrong type, or one
// that cannot be read, is left in the file as it stands and noted as a
// settings problem; the default serves for this run.
uint32_t LoadDword(SettingsStore& store, std::string_view name, uint32_t fallback);
std::string LoadString(SettingsStore& store, std::string_view name, std::string_view fallback);

// Problems found in the settings file and elsewhere in the profile, each a
// line naming the file, the line and the value, kept until taken. The same
// problem is noted once.
void NoteSettingsProblem(std::string text);
std::vector<std::string> TakeSettingsProblems();
// "<settings file>:<line>: "Name" ..." for a value the file holds.
std::string SettingsLineText(size_t lineNumber, std::string_view name);

// Values the command line sets for this run only, over the settings
// file's; none of them is ever written into it.
struct RunOverrides {
    std::optional<uint32_t> port;
    std::optional<std::string> bindingIp;
    std::optional<std::string> workingFolder;
    std::optional<uint32_t> captureDevice;
};
RunOverrides& CommandLineOverrides();
// The folder this run serves, without a final "/": the command line's,
// else "WorkingFolder"; empty when neither is set.
std::string RunWorkingFolder();

// The port a fresh profile gets: 80 when this process may listen there,
// else 8080.
uint32_t DefaultPort();

// How the access log writes its lines ("LogFormat"): 0 the server's own
// line, 1 the Combined Log Format that log readers take. Any other number
// counts as 0.
enum class LogFormat : uint32_t { Own = 0, Combined = 1 };
LogFormat LoadLogFormat(SettingsStore& store);

// The copies the server document keeps while it runs.
struct ServerSettings {
    uint32_t port = 80;
    std::string bindingIp = "127.0.0.1";
    std::string serverName;
    std::string statsApp = "Notepad.exe";
    bool hostnameLookups = false;
    bool enableFileLogging = false;
    bool usePhp = false;
    std::string phpLocation;
    std::string hostBlockFile = "Blocked Addresses.txt";
    uint32_t headerTimeoutSeconds = 60;
    uint32_t sendTimeoutSeconds = kDefaultSendTimeoutSeconds;
    uint32_t bodyTimeoutSeconds = kDefaultBodyTimeoutSeconds;
    uint32_t minBodyRate = kDefaultMinBodyRate;
    uint32_t maxPrograms = kDefaultMaxPrograms;
    uint32_t maxHitRecords = kDefaultMaxHitRecords;
    uint32_t maxHitRecordBytes = kDefaultMaxHitRecordBytes;
    uint32_t maxConnectionsPerAddress = kDefaultMaxConnectionsPerAddress;
    bool keepAlive = true;
    uint32_t keepAliveRequests = kDefaultKeepAliveRequests;
    uint32_t keepAliveTimeoutSeconds = kDefaultKeepAliveTimeoutSeconds;
};

// Loads, in the start order, every value the document reads at start
// (port, server name, statistics viewer, lookups, router, address, PHP,
// time limits, program cap, hit record bounds, connections per address,
// keep-alive). The
// router values go to the process-wide copies.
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
// Whether the address stands for every address of the machine.
bool IsWildcardAddress(std::string_view bindingIp);
// An address a browser can open for the binding: the binding itself, or for
// a wildcard the machine's first non-loopback address (127.0.0.1 without one).
std::string VisitableAddress(const std::string& bindingIp);

// The address visitors use, without a scheme. With a wildcard binding it is
// the machine's first address that is not a loopback one.
std::string GetSiteAddress();
// Every address the server can be reached at while it listens, as
// "http://address[:port]/".
std::vector<std::string> ReachableUrls();
// The data folder, created with its parents (mode 0700) when it is missing;
// ends with "/". One that cannot be made is noted as a settings problem.
std::string GetDataFolder();
std::string GetLogFolder();
std::string GetHelpFolder();
