// Where Lanterne keeps things: its settings key in the profile's settings
// store, and its data folder (contacts.txt, template.txt).
#pragma once

#include <string>

#include "settings/profile_folders.h"
#include "settings/settings_store.h"

SettingsStore LanterneSettings();
// profile::DataDir() + "Lanterne/".
std::string LanterneDataDir();
// Creates the data folder, and the profile's data folder above it (a fresh
// profile has none yet), when missing; false when it cannot be made.
bool MakeLanterneDataDir();
std::string ContactsFilePath();
std::string TemplateFilePath();

// "MonitoredAddress", "0.0.0.0" when absent.
std::string ReadMonitoredAddress(const SettingsStore& settings);
