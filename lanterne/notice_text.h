// The text of a notice: the salutation, the template body and the
// placeholders OLD_ADDRESS, NEW_ADDRESS, DATE and TIME.
#pragma once

#include "lanterne/email_template.h"
#include "support/replace_keys.h"

#include <ctime>
#include <string>
#include <string_view>

// "%A %B %d %Y" with the C library's English names, e.g. "Wednesday September 24 2003".
std::string DateText(const std::tm& localTime);
// "%H:%M:%S", e.g. "14:05:02".
std::string TimeText(const std::tm& localTime);
// An address as a friend can paste it into a browser: an IPv6 address as
// a URL ("http://[2001:db8::5]/"), which a bare IPv6 address is not taken
// for; an IPv4 address in its dotted form; anything else as it stands.
std::string PasteableAddress(std::string_view address);
// OLD_ADDRESS, NEW_ADDRESS (each as PasteableAddress writes it), DATE and
// TIME with their values; case matters, a placeholder inside a longer word
// is replaced too, and a value put in is never searched again (ReplaceKeys).
Replacements NoticeSubstitutions(std::string_view oldAddress, std::string_view newAddress, const std::tm& localTime);

// "Greeting Name,\n\n" when the template uses the name, then the body; the
// substitution covers the whole text. The subject is never substituted.
std::string NoticeBody(const EmailTemplate& emailTemplate, std::string_view contactName,
                       const Replacements& substitutions);
// The stored template as a message to the sample name, with both addresses
// the sample address: "Subject:<subject>\n\n", the salutation when
// `useNameNow`, the body; the subject line is substituted as well.
std::string PreviewText(const EmailTemplate& emailTemplate, bool useNameNow, const std::tm& localTime);

std::tm LocalTimeNow();
