// The server's values in the settings store, their defaults, and the
// folders and addresses derived from them.
#pragma once

#include "server/core/hit_records.h"
#include "server/engine/limits.h"
#include "support/kx_psz.h"
#include "support/kx_registry.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kServerKey = "Software\\MorvaneUtilities\\WebServer";
inline constexpr std::string_view kProductVersion = "1.3.2.0";
inline constexpr std::string_view kServerNamePrefix = "KX-WebServer/";

// The process-wide store on the server's key.
KX_REGISTRY& ServerRegistry();

// Reads a value into a variable holding the default; a missing value is
// written back with the default at once.
uint32_t LoadDword(KX_REGISTRY& store, std::string_view name, uint32_t fallback);
std::string LoadString(KX_REGISTRY& store, std::string_view name, std::string_view fallback);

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
    uint32_t sendTimeoutSeconds = limits::kDefaultSendTimeoutSeconds;
    uint32_t bodyTimeoutSeconds = limits::kDefaultBodyTimeoutSeconds;
    uint32_t maxPrograms = limits::kDefaultMaxPrograms;
    uint32_t maxHitRecords = kDefaultMaxHitRecords;
};

// Loads, in the start order, every value the document reads at start
// (port, server name, statistics viewer, lookups, router, address, PHP,
// time limits, program cap, hit record bound). The router values go to the process-wide copies.
void LoadStartSettings(ServerSettings& settings);
std::string DefaultServerName();

// The router flag and address, process-wide: the site address is needed
// where no document is at hand.
struct RouterSettings {
    bool behindFirewall = false;
    std::string firewall;
};
RouterSettings& Router();

// The address visitors use, without a scheme.
std::string GetSiteAddress();
// The data folder, created when it is missing; ends with "/".
std::string GetDataFolder();
std::string GetLogFolder();
std::string GetHelpFolder();
