// Where Lanterne keeps things: its settings key in the profile's settings
// store, each of its values declared once below (read and written through
// settings/setting.h), and its data folder (contacts.txt, template.txt).
#pragma once

#include "settings/profile_folders.h"
#include "settings/setting.h"

#include <string>

namespace lanterne_setting {

inline constexpr TextSetting kMonitoredAddress{"MonitoredAddress", "0.0.0.0"};
// The mail server (smtp_settings.h); an empty user means no login.
inline constexpr TextSetting kSmtpServer{"SmtpServer", ""};
inline constexpr NumberSetting kSmtpPort{"SmtpPort", 25};
inline constexpr NumberSetting kSmtpSecurity{"SmtpSecurity", 0};  // SmtpSecurity's number
inline constexpr TextSetting kSmtpUser{"SmtpUser", ""};
inline constexpr TextSetting kSmtpFrom{"SmtpFrom", ""};
// The contact list's column widths are kept under this key too, a value per
// column named by its title (gui/contacts_model.h).

}  // namespace lanterne_setting

SettingsStore LanterneSettings();
// profile::DataDir() + "Lanterne/".
std::string LanterneDataDir();
// Creates the data folder, and the profile's data folder above it (a fresh
// profile has none yet), when missing; false when it cannot be made.
bool MakeLanterneDataDir();
std::string ContactsFilePath();
std::string TemplateFilePath();

// The watched address, "0.0.0.0" when none was chosen yet.
std::string ReadMonitoredAddress(const SettingsStore& settings);
