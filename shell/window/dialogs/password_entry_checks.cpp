/*
 * Trims the entry fields and decides what the entry dialog's OK does with them.
 */
#include "shell/window/dialogs/password_entry_checks.h"

#include "site/account_rules.h"
#include "support/text.h"

namespace {

constexpr std::string_view kFieldBlanks = " \t\r\n";

}  // namespace

std::string TrimEntryField(std::string_view text)
{
    return std::string(TrimView(text, kFieldBlanks));
}

EntryCheck CheckEntry(std::string_view name, std::string_view password, EntryMode mode)
{
    // An empty field only moves the focus: to the password in Edit mode or when the name is
    // filled, otherwise to the name; name rules are checked before password rules.
    if (name.empty() || password.empty())
        return {mode == EntryMode::Edit || !name.empty() ? EntryVerdict::FocusPassword : EntryVerdict::FocusName, {}};
    if (std::optional<std::string_view> problem = AccountNameProblem(name))
        return {EntryVerdict::RefuseName, *problem};
    if (std::optional<std::string_view> problem = AccountPasswordProblem(password))
        return {EntryVerdict::RefusePassword, *problem};
    return {};
}
