// "Start with the desktop" for our programs: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<id>.desktop, which desktops run at login.
// The file's presence is the switch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AutostartEntry {
    std::string id;                    // file name without ".desktop"
    std::string name;                  // Name=
    std::string comment;               // Comment=, may be empty
    std::vector<std::string> command;  // the program and its arguments
};

std::string AutostartFilePath(std::string_view id);
// True when the entry exists and the desktop has not hidden it.
bool IsAutostartOn(std::string_view id);
// `command` as the entry must run it to stay on this profile: under
// KX_HOME when that is set (made absolute, since the desktop starts the
// entry from another folder).
std::vector<std::string> CommandOnThisProfile(std::vector<std::string> command);
// Writes the entry in one step; false when it cannot be written or the
// command cannot be expressed (an empty command, a line break in it).
bool TurnAutostartOn(const AutostartEntry& entry);
// Removes the entry; true when none is left.
bool TurnAutostartOff(std::string_view id);

// The Exec= value for a command: reserved characters quoted, "%" doubled,
// then escaped as a desktop-entry string. Empty when it cannot be written.
std::string DesktopExecValue(const std::vector<std::string>& command);
