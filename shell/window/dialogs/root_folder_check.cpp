/*
 * Refuses empty or relative folder text; leading blanks and tabs are skipped, so "  /srv" passes.
 */
#include "shell/window/dialogs/root_folder_check.h"

std::string RootFolderProblem(std::string_view entered)
{
    size_t first = entered.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return "Please enter the folder to publish.";
    if (entered[first] != '/')
        return "Please enter the full path of the folder, starting with \"/\".";
    return {};
}
