// Where Lanterne keeps things: its settings key in the profile's settings
// store, and its data folder (contacts.txt, template.txt).
#pragma once

#include <string>

#include "support/kx_registry.h"

KX_REGISTRY LanterneSettings();
// GetDataDir() + "Lanterne/".
std::string LanterneDataDir();
// Creates the data folder, and the profile's data folder above it (a fresh
// profile has none yet), when missing; false when it cannot be made.
bool MakeLanterneDataDir();
std::string ContactsFilePath();
std::string TemplateFilePath();

// "MonitoredAddress", "0.0.0.0" when absent.
std::string ReadMonitoredAddress(const KX_REGISTRY& settings);
