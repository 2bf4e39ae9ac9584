/*
 * Checks the password dialog's fields: trimming them, whether a name fits the password file, and
 * which field takes the focus.
 */
#include "shell/password_entry_checks.h"

#include "support/kx_psz.h"

namespace {

constexpr std::string_view kFieldBlanks = " \t\r\n";

}  // namespace

std::string TrimEntryField(std::string_view text)
{
    return std::string(TrimView(text, kFieldBlanks));
}

bool CanStoreAccountName(std::string_view name)
{
    return !name.empty() && name.find_first_of("[]\r\n") == std::string_view::npos && name.front() != ';';
}

EntryVerdict CheckEntry(std::string_view name, std::string_view password, EntryMode mode)
{
    // An Add with an empty name focuses the name; an Edit, or a name without a password, focuses
    // the password.
    if (name.empty() || password.empty())
        return mode == EntryMode::Edit || !name.empty() ? EntryVerdict::FocusPassword : EntryVerdict::FocusName;
    return CanStoreAccountName(name) ? EntryVerdict::Accept : EntryVerdict::RefuseName;
}
