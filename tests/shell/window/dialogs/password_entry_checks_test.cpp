// The password entry dialog's checks, without a display.
#include "shell/window/dialogs/password_entry_checks.h"

#include <gtest/gtest.h>

// TrimEntryField strips spaces, tabs, carriage returns and line feeds from both ends of a field.
TEST(PasswordEntryChecks, FieldsAreTrimmedOfBlanksTabsAndLineEnds)
{
    EXPECT_EQ(TrimEntryField(" \t guest \r\n"), "guest");
    // Blanks inside the text are kept; only the two ends are trimmed.
    EXPECT_EQ(TrimEntryField("two words"), "two words");
    // A field of nothing but blanks trims down to the empty string.
    EXPECT_EQ(TrimEntryField(" \t\r\n"), "");
}

// The table traces the order of the checks. In Add mode an empty name is reported first, even over
// an empty password. In both modes an empty password comes next and wins over a name the rules
// refuse. Then the name's characters are checked, then the password's. In Edit mode the empty
// password is reported even when the name is empty too.
TEST(PasswordEntryChecks, EmptyFieldsKeepTheDialogOpenAndWhatTheAccountRulesRefuseIsRefusedWithAReason)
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
        {"ann:1", "secret", EntryMode::Add, EntryVerdict::RefuseName},
        {"guest", "se\rcret", EntryMode::Add, EntryVerdict::RefusePassword},
        {"guest", "se\rcret", EntryMode::Edit, EntryVerdict::RefusePassword},
        {"[bad]", "se\rcret", EntryMode::Add, EntryVerdict::RefuseName},  // the name first
        {"gu;est", "secret", EntryMode::Add, EntryVerdict::Accept},       // only a leading one reads as a comment
        {"guest=1", "secret", EntryMode::Add, EntryVerdict::Accept},
        {"Zoë", "sécret", EntryMode::Add, EntryVerdict::Accept},
        {"[bad]", "", EntryMode::Add, EntryVerdict::FocusPassword},  // the empty field first, silently
    };
    // Every row is checked for its verdict, and a failure prints the pair of fields that produced
    // it.
    for (const Case& c : cases) {
        EntryCheck check = CheckEntry(c.name, c.password, c.mode);
        EXPECT_EQ(check.verdict, c.verdict) << '"' << c.name << "\" / \"" << c.password << '"';
        // A reason comes only with a refusal; an accepted entry or a focus verdict carries an
        // empty reason.
        bool refused = c.verdict == EntryVerdict::RefuseName || c.verdict == EntryVerdict::RefusePassword;
        EXPECT_EQ(check.reason.empty(), !refused) << c.name;
    }
}
