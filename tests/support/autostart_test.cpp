/*
 * Tests of login autostart entries: how a command is written as a desktop entry's Exec value, how
 * the profile named by KX_HOME is carried into that command, and switching an entry on and off in
 * a config folder chosen by XDG_CONFIG_HOME. The tests set these environment variables themselves
 * and put them back or unset them at the end.
 */
#include "support/autostart.h"

#include "support/file_store.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// An argument with a blank or reserved character goes in double quotes, where '$', '"' and '\\'
// get a backslash that is itself doubled in the value; '%' becomes "%%" everywhere; a line break,
// or an empty command, makes the whole value empty.
TEST(Autostart, ExecValueQuotesReservedCharactersAndPercent)
{
    struct Case {
        std::vector<std::string> command;
        std::string expected;
    } cases[] = {
        {{"/usr/bin/Kx_WebServer"}, "/usr/bin/Kx_WebServer"},
        {{"/opt/My Apps/Lanterne", "--minimized"}, "\"/opt/My Apps/Lanterne\" --minimized"},
        {{"/a/b", "100%"}, "/a/b 100%%"},
        {{"/a/b", "$HOME", "x\"y"}, "/a/b \"\\\\$HOME\" \"x\\\\\"y\""},
        {{"/a/b", ""}, "/a/b \"\""},
        {{"/a/b", "line\nbreak"}, ""},
        {{}, ""},
    };
    // The last word labels a failure; an empty command has none, hence the check.
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecValue(c.command), c.expected) << (c.command.empty() ? "" : c.command.back());
}

// An entry started at login runs on the profile it was switched on from.
TEST(Autostart, TheCommandKeepsTheProfile)
{
    // A relative KX_HOME is expected to become absolute against the working directory, so
    // "relative" turns into here + "/relative".
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* home;  // nullptr: KX_HOME unset
        std::string exec;
    } const cases[] = {
        {nullptr, "/usr/bin/kx --minimized"},
        {"", "/usr/bin/kx --minimized"},
        {"/home/me/profile", "/usr/bin/env KX_HOME=/home/me/profile /usr/bin/kx --minimized"},
        {"/home/me/my profile", "/usr/bin/env \"KX_HOME=/home/me/my profile\" /usr/bin/kx --minimized"},
        {"/p/$x%", "/usr/bin/env \"KX_HOME=/p/\\\\$x%%\" /usr/bin/kx --minimized"},
        {"relative", "/usr/bin/env KX_HOME=" + here + "/relative /usr/bin/kx --minimized"},
    };
    // setenv may invalidate the pointer getenv returned, so the old value is copied into a string
    // before the loop changes the variable.
    const char* old = std::getenv("KX_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    for (const Case& c : cases) {
        if (c.home)
            ::setenv("KX_HOME", c.home, 1);
        else
            ::unsetenv("KX_HOME");
        // With KX_HOME unset or empty the command is unchanged; otherwise it is prefixed with
        // /usr/bin/env and a KX_HOME assignment, which is quoted as one word when the path holds a
        // blank, '$' or '%'.
        EXPECT_EQ(DesktopExecValue(CommandOnThisProfile({"/usr/bin/kx", "--minimized"})), c.exec)
            << (c.home ? c.home : "(unset)");
    }
    if (saved)
        ::setenv("KX_HOME", saved->c_str(), 1);
    else
        ::unsetenv("KX_HOME");
}

TEST(Autostart, OnWritesTheEntryAndOffRemovesIt)
{
    // XDG_CONFIG_HOME points at the temporary profile, so the entry lands in profile.home +
    // "/autostart".
    TempProfile profile;
    ::setenv("XDG_CONFIG_HOME", profile.home.c_str(), 1);
    EXPECT_FALSE(IsAutostartOn("kx-test"));
    ASSERT_TRUE(TurnAutostartOn({"kx-test", "Kx Test", "", {"/usr/bin/kx", "--minimized"}}));
    EXPECT_TRUE(IsAutostartOn("kx-test"));
    FileRead file = ReadWholeFile(profile.home + "/autostart/kx-test.desktop");
    EXPECT_NE(file.text.find("\nExec=/usr/bin/kx --minimized\n"), std::string::npos);
    EXPECT_NE(file.text.find("Type=Application"), std::string::npos);

    // An entry marked Hidden=true counts as off even though its file still exists.
    ASSERT_TRUE(ReplaceFile(AutostartFilePath("kx-test"), file.text + "Hidden=true\n"));
    EXPECT_FALSE(IsAutostartOn("kx-test"));

    EXPECT_TRUE(TurnAutostartOff("kx-test"));
    // Turning off an entry that is already gone still reports success.
    EXPECT_TRUE(TurnAutostartOff("kx-test"));
    EXPECT_FALSE(IsAutostartOn("kx-test"));
    ::unsetenv("XDG_CONFIG_HOME");
}
