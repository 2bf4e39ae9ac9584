// The mail server Lanterne sends through, kept under its settings key
// (lanterne_settings.h declares the values). The password is kept apart
// (password_store.h).
#pragma once

#include "lanterne/lanterne_settings.h"

#include <cstdint>
#include <string>

enum class SmtpSecurity : uint32_t { None = 0, StartTls = 1, Ssl = 2 };

struct SmtpSettings {
    std::string server{lanterne_setting::kSmtpServer.fallback};
    uint32_t port = lanterne_setting::kSmtpPort.fallback;
    SmtpSecurity security = static_cast<SmtpSecurity>(lanterne_setting::kSmtpSecurity.fallback);
    std::string user{lanterne_setting::kSmtpUser.fallback};
    std::string from{lanterne_setting::kSmtpFrom.fallback};
};

// The stored values over the defaults; missing ones, and ones of another
// type, are written back with their defaults, so the settings file shows
// them all.
SmtpSettings LoadSmtpSettings(SettingsStore& settings);
bool SaveSmtpSettings(SettingsStore& settings, const SmtpSettings& smtp);

// What is wrong with the settings, in the words the Mail Server dialog
// shows; empty when they can be used.
std::string SmtpSettingsProblem(const SmtpSettings& smtp);
// "smtp://host:port" or "smtps://host:port" (an IPv6 literal in brackets).
std::string SmtpUrl(const SmtpSettings& smtp);
// The usual port for a kind of security: 25, 587 or 465.
uint32_t DefaultSmtpPort(SmtpSecurity security);
