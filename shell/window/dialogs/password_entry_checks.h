// What the password entry dialog accepts: both fields filled once blanks,
// tabs and line ends are trimmed from their ends, then a name and a password
// the account rules allow (site/account_rules.h).
#pragma once

#include <string>
#include <string_view>

enum class EntryMode { Add, Edit };

enum class EntryVerdict {
    Accept,
    FocusName,       // a field is empty: stay open, silently
    FocusPassword,   // likewise, with the focus on the password
    RefuseName,      // tell the owner why, then back to the name
    RefusePassword,  // tell the owner why, then back to the password
};

struct EntryCheck {
    EntryVerdict verdict = EntryVerdict::Accept;
    std::string_view reason;  // for a refusal: what to tell the owner
};

// Without blanks, tabs, CR and LF at either end.
std::string TrimEntryField(std::string_view text);
// The trimmed fields as the dialog's OK finds them.
EntryCheck CheckEntry(std::string_view name, std::string_view password, EntryMode mode);
