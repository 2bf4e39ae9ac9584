/*
 * Execs the named sibling from the executable's folder, passing the arguments unchanged.
 */
#include "shell/desktop_launch.h"

#include "settings/profile_folders.h"
#include "settings/settings_store.h"

#include <unistd.h>

#include <string>

void ExecSibling(const char* program, char** argv)
{
    std::string path = profile::ProgramDir() + program;
    ::execv(path.c_str(), argv);
}
