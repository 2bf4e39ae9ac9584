#include "shell/desktop_launch.h"

#include "support/kx_registry.h"

#include <unistd.h>

#include <string>

void ExecSibling(const char* program, char** argv)
{
    std::string path = KX_REGISTRY::GetRootDir() + program;
    ::execv(path.c_str(), argv);
}
