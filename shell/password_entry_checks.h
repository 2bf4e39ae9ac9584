// What the password entry dialog accepts: both fields filled once blanks,
// tabs and line ends are trimmed from their ends, and a name the password
// file can hold as a section name.
#pragma once

#include <string>
#include <string_view>

enum class EntryMode { Add, Edit };

enum class EntryVerdict {
    Accept,
    FocusName,      // a field is empty: stay open, silently
    FocusPassword,  // likewise, with the focus on the password
    RefuseName,     // tell the owner why (kAccountNameRefused)
};

inline constexpr std::string_view kAccountNameRefused =
    "A name cannot contain square brackets or a line break, and cannot begin with a semicolon.";

// Without blanks, tabs, CR and LF at either end.
std::string TrimEntryField(std::string_view text);
// True for a trimmed name the password file can keep as its own section.
bool CanStoreAccountName(std::string_view name);
// The trimmed fields as the dialog's OK finds them.
EntryVerdict CheckEntry(std::string_view name, std::string_view password, EntryMode mode);
