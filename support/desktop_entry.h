// The command a desktop entry (an XDG .desktop file) runs for a file: the
// Exec= key of its [Desktop Entry] group, unescaped, split into words,
// with the file where a %f, %F, %u or %U field code asks for it (at the
// end when none does) and the other field codes dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Empty when the entry has no command.
std::vector<std::string> DesktopEntryCommand(std::string_view entryText, const std::string& file);
