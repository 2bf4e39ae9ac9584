/*
 * Keeps settings problems in two process-wide lists. One holds the problems waiting to be told,
 * which TakeSettingsProblems empties. The other holds every text ever noted and is never emptied.
 */
#include "settings/settings_problems.h"

#include <algorithm>
#include <utility>

namespace {

std::vector<std::string>& Problems()
{
    static std::vector<std::string> problems;
    return problems;
}

std::vector<std::string>& ProblemsNoted()
{
    static std::vector<std::string> noted;  // every problem ever noted, so each is told once
    return noted;
}

}  // namespace

void NoteSettingsProblem(std::string text)
{
    std::vector<std::string>& noted = ProblemsNoted();
    if (std::find(noted.begin(), noted.end(), text) != noted.end())
        return;
    noted.push_back(text);
    Problems().push_back(std::move(text));
}

std::vector<std::string> TakeSettingsProblems()
{
    // Hands back the waiting problems and leaves the list empty. A problem noted again later is
    // still dropped, because its text stays in the noted list.
    return std::exchange(Problems(), {});
}

std::string SettingsLineText(std::string_view file, size_t lineNumber, std::string_view name)
{
    return std::string(file) + ":" + std::to_string(lineNumber) + ": \"" + std::string(name) + "\"";
}
