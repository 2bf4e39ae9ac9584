// The password entry dialog's checks, without a display.
#include "shell/password_entry_checks.h"

#include <gtest/gtest.h>

// Only leading and trailing spaces, tabs, CR and LF are removed, and inner blanks stay. A field of
// blanks alone becomes empty.
TEST(PasswordEntryChecks, FieldsAreTrimmedOfBlanksTabsAndLineEnds)
{
    EXPECT_EQ(TrimEntryField(" \t guest \r\n"), "guest");
    EXPECT_EQ(TrimEntryField("two words"), "two words");
    EXPECT_EQ(TrimEntryField(" \t\r\n"), "");
}

// The table fixes the order of the checks. In Add mode an empty name comes first, even when the
// password is empty too. In Edit mode the name is not looked at, so an empty password decides the
// verdict. An empty password is reported before a refused name, as the "[bad]" row shows. Brackets
// anywhere, a leading semicolon, or CR or LF in the name are refused. An inner ";" or "=" and
// non-ASCII text pass.
TEST(PasswordEntryChecks, EmptyFieldsKeepTheDialogOpenAndNamesThePasswordFileCannotHoldAreRefused)
{
    struct Case {
        const char* name;
        const char* password;
        EntryMode mode;
        EntryVerdict verdict;
    } const cases[] = {
        {"guest", "secret", EntryMode::Add, EntryVerdict::Accept},
        {"guest", "secret", EntryMode::Edit, EntryVerdict::Accept},
        {"", "", EntryMode::Add, EntryVerdict::FocusName},
        {"", "secret", EntryMode::Add, EntryVerdict::FocusName},
        {"guest", "", EntryMode::Add, EntryVerdict::FocusPassword},
        {"guest", "", EntryMode::Edit, EntryVerdict::FocusPassword},
        {"", "", EntryMode::Edit, EntryVerdict::FocusPassword},
        {"[guest]", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {"gu[est", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {"gu]est", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {";guest", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {"two\nlines", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {"two\rlines", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {"gu;est", "secret", EntryMode::Add, EntryVerdict::Accept},  // only a leading one reads as a comment
        {"guest=1", "secret", EntryMode::Add, EntryVerdict::Accept},
        {"Zoë", "sécret", EntryMode::Add, EntryVerdict::Accept},
        {"[bad]", "", EntryMode::Add, EntryVerdict::FocusPassword},  // the empty field first, silently
    };
    // Quoting both fields in the failure message shows which row failed, including any blanks.
    for (const Case& c : cases)
        EXPECT_EQ(CheckEntry(c.name, c.password, c.mode), c.verdict) << '"' << c.name << "\" / \"" << c.password << '"';
}
