// The user's home and the XDG base folders ($XDG_CONFIG_HOME and the
// like), read from the environment on every call.
#pragma once

#include <string>
#include <string_view>

// $HOME, else the password database's home folder, else "/".
std::string UserHome();
// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules ignore a relative one), else its default under the home folder.
std::string XdgFolder(const char* variable, std::string_view defaultUnderHome);
// $XDG_CONFIG_HOME, else ~/.config.
std::string XdgConfigHome();
