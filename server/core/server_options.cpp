#include "server/core/server_options.h"

OptionsValues CurrentOptions(const ServerSettings& settings)
{
    OptionsValues values;
    values.port = settings.port;
    values.bindingIp = settings.bindingIp;
    values.serverName = settings.serverName;
    values.statsApp = settings.statsApp;
    values.hostnameLookups = settings.hostnameLookups;
    values.enableFileLogging = settings.enableFileLogging;
    values.behindFirewall = Router().behindFirewall;
    values.firewall = Router().firewall;
    values.usePhp = settings.usePhp;
    values.phpLocation = settings.phpLocation;
    return values;
}

bool StoreOptions(const OptionsValues& values, ServerSettings& settings)
{
    SettingsStore& store = ServerRegistry();
    if (values.serverName != settings.serverName) {
        settings.serverName = values.serverName;
        store.PutEntry("ServerName", settings.serverName);
    }

    const bool moved = values.port != settings.port || values.bindingIp != settings.bindingIp;
    if (moved) {
        settings.port = values.port;
        settings.bindingIp = values.bindingIp;
        RunningAddress() = {settings.port, settings.bindingIp};
        store.PutEntry("Port", settings.port);
        store.PutEntry("BindingIp", settings.bindingIp);
    }

    Router().behindFirewall = values.behindFirewall;
    store.PutEntry("BehindFirewall", values.behindFirewall ? 1u : 0u);
    if (values.behindFirewall) {
        Router().firewall = values.firewall;
        store.PutEntry("Firewall", values.firewall);
    }

    settings.usePhp = values.usePhp;
    settings.phpLocation = values.phpLocation;
    store.PutEntry("UsePHP", settings.usePhp ? 1u : 0u);
    store.PutEntry("PHP-Location", settings.phpLocation);

    settings.statsApp = values.statsApp;
    store.PutEntry("StatsApp", settings.statsApp);
    settings.hostnameLookups = values.hostnameLookups;
    store.PutEntry("HostnameLookups", settings.hostnameLookups ? 1u : 0u);
    store.PutEntry("EnableFileLogging", values.enableFileLogging ? 1u : 0u);
    settings.enableFileLogging = values.enableFileLogging;
    return moved;
}
