#include "lanterne/smtp_settings.h"

#include "lanterne/mail_message.h"
#include "support/text_lines.h"

namespace {

template <typename T>
void ReadOrWriteBack(SettingsStore& settings, std::string_view name, T& value)
{
    if (!settings.GetEntry(name, value))
        settings.PutEntry(name, value);
}

}  // namespace

SmtpSettings LoadSmtpSettings(SettingsStore& settings)
{
    SmtpSettings smtp;
    uint32_t security = static_cast<uint32_t>(smtp.security);
    ReadOrWriteBack(settings, "SmtpServer", smtp.server);
    ReadOrWriteBack(settings, "SmtpPort", smtp.port);
    ReadOrWriteBack(settings, "SmtpSecurity", security);
    ReadOrWriteBack(settings, "SmtpUser", smtp.user);
    ReadOrWriteBack(settings, "SmtpFrom", smtp.from);
    if (security <= static_cast<uint32_t>(SmtpSecurity::Ssl))
        smtp.security = static_cast<SmtpSecurity>(security);
    return smtp;
}

bool SaveSmtpSettings(SettingsStore& settings, const SmtpSettings& smtp)
{
    return settings.PutEntry("SmtpServer", smtp.server) && settings.PutEntry("SmtpPort", smtp.port) &&
           settings.PutEntry("SmtpSecurity", static_cast<uint32_t>(smtp.security)) &&
           settings.PutEntry("SmtpUser", smtp.user) && settings.PutEntry("SmtpFrom", smtp.from);
}

std::string SmtpSettingsProblem(const SmtpSettings& smtp)
{
    if (smtp.server.empty())
        return "Enter the mail server's name.";
    if (smtp.server.find_first_of(" \t\r\n/@") != std::string::npos)
        return "The mail server's name cannot hold blanks, \"/\" or \"@\".";
    if (HasLineBreak(smtp.user))
        return "The user name must be one line.";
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
    case SmtpSecurity::StartTls: return 587;
    case SmtpSecurity::Ssl: return 465;
    case SmtpSecurity::None: break;
    }
    return 25;
}
