/*
 * Opens Lanterne's settings store under one fixed key and builds its data paths, each the
 * profile's data folder plus "Lanterne/" and, for files, a fixed file name.
 */
#include "lanterne/lanterne_settings.h"

#include "settings/profile_folders.h"
#include "support/file_store.h"

SettingsStore LanterneSettings()
{
    return SettingsStore("Software\\MorvaneUtilities\\Lanterne");
}

std::string LanterneDataDir()
{
    return profile::DataDir() + "Lanterne/";
}

bool MakeLanterneDataDir()
{
    return MakeFolders(LanterneDataDir());
}

std::string ContactsFilePath()
{
    return LanterneDataDir() + "contacts.txt";
}

std::string TemplateFilePath()
{
    return LanterneDataDir() + "template.txt";
}

std::string ReadMonitoredAddress(const SettingsStore& settings)
{
    return Read(settings, lanterne_setting::kMonitoredAddress);
}
