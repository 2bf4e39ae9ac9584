/*
 * Copies values between the running ServerSettings, the process-wide Router() and the settings
 * store for the Options dialog. CurrentOptions fills the dialog from them. StoreOptions writes the
 * confirmed values back group by group. The server name, the HTTPS group and the port and address
 * are saved only when they differ, while the rest are saved on every call. Its result tells the
 * caller whether listening has to start again.
 */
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
    // The firewall values live in the shared Router(), not in ServerSettings.
    values.behindFirewall = Router().behindFirewall;
    values.firewall = Router().firewall;
    values.usePhp = settings.usePhp;
    values.phpLocation = settings.phpLocation;
    values.httpsPort = settings.httpsPort;
    values.tlsCertificate = settings.tlsCertificate;
    values.tlsPrivateKey = settings.tlsPrivateKey;
    return values;
}

bool StoreOptions(const OptionsValues& values, ServerSettings& settings)
{
    SettingsStore& store = ServerRegistry();
    if (values.serverName != settings.serverName) {
        settings.serverName = values.serverName;
        Save(store, setting::kServerName, settings.serverName);
    }

    // Asking for a new certificate counts as a change even when port, certificate and key are
    // unchanged, so the caller restarts listening and HTTPS reopens.
    const bool httpsChanged = values.httpsPort != settings.httpsPort ||
                              values.tlsCertificate != settings.tlsCertificate ||
                              values.tlsPrivateKey != settings.tlsPrivateKey || values.makeNewCertificate;
    if (httpsChanged) {
        settings.httpsPort = values.httpsPort;
        settings.tlsCertificate = values.tlsCertificate;
        settings.tlsPrivateKey = values.tlsPrivateKey;
        Save(store, setting::kHttpsPort, settings.httpsPort);
        Save(store, setting::kTlsCertificate, settings.tlsCertificate);
        Save(store, setting::kTlsPrivateKey, settings.tlsPrivateKey);
    }
    const bool moved = values.port != settings.port || values.bindingIp != settings.bindingIp;
    if (moved) {
        settings.port = values.port;
        settings.bindingIp = values.bindingIp;
        // The run's listening address follows the new port and binding before they are saved.
        RunningAddress() = {settings.port, settings.bindingIp};
        Save(store, setting::kPort, settings.port);
        Save(store, setting::kBindingIp, settings.bindingIp);
    }

    Router().behindFirewall = values.behindFirewall;
    Save(store, setting::kBehindFirewall, values.behindFirewall);
    // The firewall address is taken and stored only while behind-firewall is on; turning it off
    // leaves the old address in Router() and in the store.
    if (values.behindFirewall) {
        Router().firewall = values.firewall;
        Save(store, setting::kFirewall, values.firewall);
    }

    settings.usePhp = values.usePhp;
    settings.phpLocation = values.phpLocation;
    Save(store, setting::kUsePhp, settings.usePhp);
    Save(store, setting::kPhpLocation, settings.phpLocation);

    settings.statsApp = values.statsApp;
    Save(store, setting::kStatsApp, settings.statsApp);
    settings.hostnameLookups = values.hostnameLookups;
    Save(store, setting::kHostnameLookups, settings.hostnameLookups);
    Save(store, setting::kEnableFileLogging, values.enableFileLogging);
    settings.enableFileLogging = values.enableFileLogging;
    // A changed server name, PHP or logging setting alone returns false: none of them needs
    // listening restarted.
    return moved || httpsChanged;
}
