/*
 * Gives the settings store as one shared instance and reads the start settings from it. Every
 * absent entry is written back with its fallback, so the store gains each key on first read. It
 * also builds the site address from the router or the stored binding and port, and the data, log
 * and help folders.
 */
#include "server/core/server_settings.h"

#include "server/engine/limits.h"
#include "support/files.h"

KX_REGISTRY& ServerRegistry()
{
    static KX_REGISTRY store(kServerKey);
    return store;
}

uint32_t LoadDword(KX_REGISTRY& store, std::string_view name, uint32_t fallback)
{
    uint32_t value = fallback;
    // A missing entry is stored with the fallback, so later reads and GetSiteAddress find it.
    if (!store.GetEntry(name, value))
        store.PutEntry(name, value);
    return value;
}

std::string LoadString(KX_REGISTRY& store, std::string_view name, std::string_view fallback)
{
    std::string value(fallback);
    if (!store.GetEntry(name, value))
        store.PutEntry(name, value);
    return value;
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

void LoadStartSettings(ServerSettings& settings)
{
    KX_REGISTRY& store = ServerRegistry();
    settings.port = LoadDword(store, "Port", 80);

    // A name left at its default follows the program's version.
    std::string fallback = DefaultServerName();
    settings.serverName = LoadString(store, "ServerName", fallback);
    // A stored name that starts with kServerNamePrefix but is not the current default is reset to
    // the default and stored. A name without the prefix is kept as the operator wrote it.
    if (settings.serverName.starts_with(kServerNamePrefix) && settings.serverName != fallback) {
        settings.serverName = fallback;
        store.PutEntry("ServerName", fallback);
    }

    settings.statsApp = LoadString(store, "StatsApp", "Notepad.exe");
    settings.hostnameLookups = LoadDword(store, "HostnameLookups", 0) != 0;

    RouterSettings& router = Router();
    // Only a stored 1 turns these flags on (2 reads as off), while HostnameLookups takes any
    // non-zero value.
    router.behindFirewall = LoadDword(store, "BehindFirewall", 0) == 1;
    if (router.behindFirewall)
        router.firewall = LoadString(store, "Firewall", "127.0.0.1");

    settings.bindingIp = LoadString(store, "BindingIp", "127.0.0.1");

    settings.usePhp = LoadDword(store, "UsePHP", 0) == 1;
    // Cleared first, so the PHP location stays empty whenever UsePHP is off.
    settings.phpLocation.clear();
    if (settings.usePhp)
        settings.phpLocation = LoadString(store, "PHP-Location", "");

    settings.headerTimeoutSeconds =
        LoadDword(store, "HeaderTimeout", limits::kDefaultHeaderTimeoutSeconds);
    settings.sendTimeoutSeconds = LoadDword(store, "SendTimeout", limits::kDefaultSendTimeoutSeconds);
    settings.bodyTimeoutSeconds = LoadDword(store, "BodyTimeout", limits::kDefaultBodyTimeoutSeconds);
    settings.maxPrograms = LoadDword(store, "MaxPrograms", limits::kDefaultMaxPrograms);
    settings.maxHitRecords = LoadDword(store, "MaxHitRecords", kDefaultMaxHitRecords);
}

std::string GetSiteAddress()
{
    const RouterSettings& router = Router();
    if (router.behindFirewall)
        return router.firewall;
    std::string address = "127.0.0.1";
    uint32_t port = 80;
    ServerRegistry().GetEntry("BindingIp", address);
    ServerRegistry().GetEntry("Port", port);
    if (port == 80)
        return address;
    return address + ":" + std::to_string(port);
}

// Makes the parent and the leaf only when the leaf is missing; the result always ends in "/".
static std::string EnsureFolder(const std::string& parent, std::string_view leaf)
{
    std::string folder = JoinPath(parent, leaf) + "/";
    if (!IsDirectory(folder)) {
        MakeDirectory(parent);  // the profile folder itself, for a fresh KX_HOME
        MakeDirectory(folder);
    }
    return folder;
}

std::string GetDataFolder() { return EnsureFolder(KX_REGISTRY::GetDataDir(), "WebServer"); }

std::string GetLogFolder() { return EnsureFolder(KX_REGISTRY::GetLogDir(), "WebServer"); }

// Unlike the data and log folders, the help folder is not created.
std::string GetHelpFolder() { return KX_REGISTRY::GetHelpDir() + "WebServer/"; }
