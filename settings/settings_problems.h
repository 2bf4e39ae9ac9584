// Problems found in the settings file and elsewhere in the profile, each a
// line naming the file, the line and the value, kept until the program
// tells its operator. The same problem is noted once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

void NoteSettingsProblem(std::string text);
std::vector<std::string> TakeSettingsProblems();
// "<settings file>:<line>: "Name"" for a value the file holds.
std::string SettingsLineText(std::string_view file, size_t lineNumber, std::string_view name);
