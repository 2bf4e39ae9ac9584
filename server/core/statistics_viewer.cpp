/*
 * Tells the default viewer apart from a program the operator named, and names today's access log
 * inside the log folder.
 */
#include "server/core/statistics_viewer.h"

#include "server/core/access_log.h"
#include "settings/server_settings.h"
#include "support/text.h"

bool OpensTodaysLog(std::string_view statsApp)
{
    return EqualsIgnoreCase(TrimView(statsApp), setting::kStatsApp.fallback);
}

std::string TodaysLogPath(time_t now)
{
    return GetLogFolder() + LogFileName(now);
}
