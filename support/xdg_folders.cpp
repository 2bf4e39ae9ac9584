/*
 * Resolves the home folder and the XDG base folders from the environment, with password-database
 * and fixed fallbacks.
 */
#include "support/xdg_folders.h"

#include "support/files.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::string UserHome()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string XdgFolder(const char* variable, std::string_view defaultUnderHome)
{
    const char* value = std::getenv(variable);
    // A relative or empty value is ignored: with XDG_CONFIG_HOME unset, the result is the home
    // folder joined with .config.
    if (value && value[0] == '/')
        return value;
    return JoinPath(UserHome(), defaultUnderHome);
}

std::string XdgConfigHome()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}
