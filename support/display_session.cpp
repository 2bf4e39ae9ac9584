/*
 * Reports whether DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM holds a non-empty value; an empty
 * value counts as unset.
 */
#include "support/display_session.h"

#include <cstdlib>

bool DisplayNamed()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}
