#include "lanterne/notice_text.h"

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

const Substitution* MatchAt(std::string_view text, size_t at, const SubstitutionList& substitutions)
{
    for (const Substitution& substitution : substitutions) {
        if (!substitution.placeholder.empty() && text.substr(at).starts_with(substitution.placeholder))
            return &substitution;
    }
    return nullptr;
}

std::string Salutation(const EMAIL_TEMPLATE& emailTemplate, std::string_view name)
{
    return emailTemplate.greeting + " " + std::string(name) + ",\n\n";
}

}  // namespace

std::string ApplySubstitution(std::string_view text, const SubstitutionList& substitutions)
{
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        if (const Substitution* match = MatchAt(text, at, substitutions)) {
            result += match->value;
            at += match->placeholder.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

std::string DateText(const std::tm& localTime)
{
    return FormatTime("%A %B %d %Y", localTime);
}

std::string TimeText(const std::tm& localTime)
{
    return FormatTime("%H:%M:%S", localTime);
}

SubstitutionList NoticeSubstitutions(std::string_view oldAddress, std::string_view newAddress,
                                     const std::tm& localTime)
{
    return {
        {"OLD_ADDRESS", std::string(oldAddress)},
        {"NEW_ADDRESS", std::string(newAddress)},
        {"DATE", DateText(localTime)},
        {"TIME", TimeText(localTime)},
    };
}

std::string NoticeBody(const EMAIL_TEMPLATE& emailTemplate, std::string_view contactName,
                       const SubstitutionList& substitutions)
{
    std::string body = emailTemplate.useName ? Salutation(emailTemplate, contactName) : std::string();
    return ApplySubstitution(body + emailTemplate.body, substitutions);
}

std::string PreviewText(const EMAIL_TEMPLATE& emailTemplate, bool useNameNow, const std::tm& localTime)
{
    std::string text = "Subject:" + emailTemplate.subject + "\n\n";
    if (useNameNow)
        text += Salutation(emailTemplate, emailTemplate.sampleName);
    text += emailTemplate.body;
    const std::string& address = emailTemplate.sampleAddress;
    return ApplySubstitution(text, NoticeSubstitutions(address, address, localTime));
}

std::tm LocalTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm localTime{};
    ::localtime_r(&now, &localTime);
    return localTime;
}
