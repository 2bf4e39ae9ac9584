/*
 * Builds notice text from an EmailTemplate: an optional salutation, the body, and one ReplaceKeys
 * pass over the placeholders for the two addresses, the date and the time. Addresses are reshaped
 * by PasteableAddress before they go in; the date and the time use fixed C-locale formats.
 * PreviewText runs the same steps on the template's sample name and sample address.
 */
#include "lanterne/notice_text.h"

#include "support/authority.h"
#include "support/ip_address.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace {

std::string FormatTime(const char* format, const std::tm& localTime)
{
    // The C locale's names, whatever the desktop's language: the template's
    // words around them are the user's own.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&localTime, format);
    return text.str();
}

std::string Salutation(const EmailTemplate& emailTemplate, std::string_view name)
{
    // E.g. greeting "Hello" and name "Ann" give "Hello Ann," followed by an empty line.
    return emailTemplate.greeting + " " + std::string(name) + ",\n\n";
}

}  // namespace

std::string DateText(const std::tm& localTime)
{
    return FormatTime("%A %B %d %Y", localTime);
}

std::string TimeText(const std::tm& localTime)
{
    return FormatTime("%H:%M:%S", localTime);
}

std::string PasteableAddress(std::string_view address)
{
    std::optional<IpAddress> parsed = IpAddress::Parse(address);
    // Host names and text that does not parse as an address pass through untouched.
    if (!parsed)
        return std::string(address);
    // Written from the parsed value rather than copied from the input text.
    if (parsed->IsIpv4())
        return parsed->ToString();
    return "http://" + FormatAuthority(parsed->ToString(), std::nullopt) + "/";
}

Replacements NoticeSubstitutions(std::string_view oldAddress, std::string_view newAddress, const std::tm& localTime)
{
    return {
        {"OLD_ADDRESS", PasteableAddress(oldAddress)},
        {"NEW_ADDRESS", PasteableAddress(newAddress)},
        {"DATE", DateText(localTime)},
        {"TIME", TimeText(localTime)},
    };
}

std::string NoticeBody(const EmailTemplate& emailTemplate, std::string_view contactName,
                       const Replacements& substitutions)
{
    // The salutation is joined to the body before ReplaceKeys, so both go through the same
    // substitution.
    std::string body = emailTemplate.useName ? Salutation(emailTemplate, contactName) : std::string();
    return ReplaceKeys(body + emailTemplate.body, substitutions);
}

std::string PreviewText(const EmailTemplate& emailTemplate, bool useNameNow, const std::tm& localTime)
{
    std::string text = "Subject:" + emailTemplate.subject + "\n\n";
    // The flag comes from the caller, not from emailTemplate.useName.
    if (useNameNow)
        text += Salutation(emailTemplate, emailTemplate.sampleName);
    text += emailTemplate.body;
    const std::string& address = emailTemplate.sampleAddress;
    return ReplaceKeys(text, NoticeSubstitutions(address, address, localTime));
}

std::tm LocalTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm localTime{};
    ::localtime_r(&now, &localTime);
    // localtime_r fills this function's own tm rather than a shared static one.
    return localTime;
}
