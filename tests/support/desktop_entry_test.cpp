// The command of a desktop entry for a file.
#include "support/desktop_entry.h"

#include <gtest/gtest.h>

// DesktopEntryCommand reads only the Exec key of the [Desktop Entry] group, splits it into words
// and puts the file in.
TEST(DesktopEntry, CommandForAFile)
{
    using Words = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* entry;
        Words command;
    } const cases[] = {
        {"file code", "[Desktop Entry]\nName=Text Editor\nExec=gedit %U\n", {"gedit", "/w/a b.html"}},
        {"no code: the file at the end", "[Desktop Entry]\nExec=mousepad\n", {"mousepad", "/w/a b.html"}},
        {"other codes dropped", "[Desktop Entry]\nExec=kate -b %i %c %F\n", {"kate", "-b", "/w/a b.html"}},
        {"code inside a word", "[Desktop Entry]\nExec=ed --file=%f\n", {"ed", "--file=/w/a b.html"}},
        {"percent sign", "[Desktop Entry]\nExec=tool 100%% %f\n", {"tool", "100%", "/w/a b.html"}},
        {"quoted program",
         "[Desktop Entry]\nExec=\"/opt/My Editor/edit\" %f\n",
         {"/opt/My Editor/edit", "/w/a b.html"}},
        {"escaped blank and backslash",
         "[Desktop Entry]\nExec=/opt/My\\sEditor/edit \"a\\\\\\\\b\" %f\n",
         {"/opt/My", "Editor/edit", "a\\b", "/w/a b.html"}},
        {"Exec of an action group is not the entry's",
         "[Desktop Entry]\nName=X\n[Desktop Action New]\nExec=x --new\n",
         {}},
        {"the main group after another", "[Other]\nExec=no\n[Desktop Entry]\nExec=yes %f\n", {"yes", "/w/a b.html"}},
        {"blank lines and CRLF", "\r\n[Desktop Entry]\r\nExec=gvim -f %F\r\n", {"gvim", "-f", "/w/a b.html"}},
        {"no Exec", "[Desktop Entry]\nName=X\n", {}},
        {"empty text", "", {}},
    };
    // The path holds a blank and must arrive as one word, whether it replaces a file code, sits
    // inside a word as in "--file=%f", or is appended when Exec has no code; other codes such as
    // %i and %c vanish and "%%" becomes "%", while an Exec in another group, no Exec or empty text
    // give no command.
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntryCommand(c.entry, "/w/a b.html"), c.command) << c.what;
}
