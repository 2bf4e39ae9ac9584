/*
 * Formats a listener's running time as the uptime line, dropping seconds and showing days only
 * from one day on.
 */
#include "shell/window/uptime_text.h"

#include <cstdio>

namespace {
constexpr time_t kSecondsPerDay = 86400;
}

std::string UptimeText(std::optional<time_t> servingSeconds)
{
    time_t span = servingSeconds && *servingSeconds > 0 ? *servingSeconds : 0;
    int days = static_cast<int>(span / kSecondsPerDay);
    // 97380 seconds gives 1 day, then 10980 seconds left make 3 hours and 3 minutes, shown as "1d
    // 03h 03m".
    int hours = static_cast<int>(span % kSecondsPerDay / 3600);
    int minutes = static_cast<int>(span % 3600 / 60);
    char text[64];
    if (days == 0)
        std::snprintf(text, sizeof text, "Serving the world for: %02dh %02dm", hours, minutes);
    else
        std::snprintf(text, sizeof text, "Serving the world for: %dd %02dh %02dm", days, hours, minutes);
    return text;
}
