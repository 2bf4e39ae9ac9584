#include "shell/desktop_launch.h"

#include "support/kx_registry.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

bool DisplayNamed()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

void ExecSibling(const char* program, char** argv)
{
    std::string path = KX_REGISTRY::GetRootDir() + program;
    ::execv(path.c_str(), argv);
}
