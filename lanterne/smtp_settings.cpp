/*
 * Moves SmtpSettings to and from the settings store, checks them before use and turns them into
 * the URL libcurl connects to. Loading goes value by value through ReadOrWriteBack, which writes
 * the default back for anything not found.
 */
#include "lanterne/smtp_settings.h"

#include "lanterne/mail_message.h"
#include "support/text_lines.h"

#include <optional>

namespace {

template <typename AnySetting>
auto ReadOrWriteBack(SettingsStore& settings, const AnySetting& setting)
{
    using Value = typename decltype(Find(settings, setting))::value_type;
    if (std::optional<Value> stored = Find(settings, setting))
        return *stored;
    // Save's result is not checked; the default is returned either way.
    Save(settings, setting, setting.fallback);
    return Value(setting.fallback);
}

}  // namespace

SmtpSettings LoadSmtpSettings(SettingsStore& settings)
{
    using namespace lanterne_setting;
    SmtpSettings smtp;
    smtp.server = ReadOrWriteBack(settings, kSmtpServer);
    smtp.port = ReadOrWriteBack(settings, kSmtpPort);
    // Read as a plain number first so it can be range-checked before becoming an enum.
    const uint32_t security = ReadOrWriteBack(settings, kSmtpSecurity);
    smtp.user = ReadOrWriteBack(settings, kSmtpUser);
    smtp.from = ReadOrWriteBack(settings, kSmtpFrom);
    // Only 0, 1 and 2 are taken; e.g. a stored 7 leaves the struct's default, None.
    if (security <= static_cast<uint32_t>(SmtpSecurity::Ssl))
        smtp.security = static_cast<SmtpSecurity>(security);
    return smtp;
}

bool SaveSmtpSettings(SettingsStore& settings, const SmtpSettings& smtp)
{
    using namespace lanterne_setting;
    // The chain stops at the first failed save, so the values after it are not written.
    return Save(settings, kSmtpServer, smtp.server) && Save(settings, kSmtpPort, smtp.port) &&
           Save(settings, kSmtpSecurity, static_cast<uint32_t>(smtp.security)) &&
           Save(settings, kSmtpUser, smtp.user) && Save(settings, kSmtpFrom, smtp.from);
}

std::string SmtpSettingsProblem(const SmtpSettings& smtp)
{
    // Checks run in a fixed order and only the first problem found is returned.
    if (smtp.server.empty())
        return "Enter the mail server's name.";
    if (smtp.server.find_first_of(" \t\r\n/@") != std::string::npos)
        return "The mail server's name cannot hold blanks, \"/\" or \"@\".";
    if (HasLineBreak(smtp.user))
        return "The user name must be one line.";
    // port is unsigned, so only 0 and values above 65535 are out of range.
    if (smtp.port == 0 || smtp.port > 65535)
        return "The port must be a number from 1 to 65535.";
    if (!IsSafeMailAddress(smtp.from))
        return "Enter the sender address, such as me@example.com.";
    return {};
}

std::string SmtpUrl(const SmtpSettings& smtp)
{
    std::string host = smtp.server;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    std::string scheme = smtp.security == SmtpSecurity::Ssl ? "smtps://" : "smtp://";
    return scheme + host + ":" + std::to_string(smtp.port);
}

uint32_t DefaultSmtpPort(SmtpSecurity security)
{
    switch (security) {
    case SmtpSecurity::StartTls:
        return 587;
    case SmtpSecurity::Ssl:
        return 465;
    // None leaves the switch and takes the 25 below, as any other number would.
    case SmtpSecurity::None:
        break;
    }
    return 25;
}
