// The Statistics command's viewer: the program named in Options, or the
// desktop's own viewer on today's access log. The default viewer names a
// program of the other system, so here it stands for the desktop's own.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// True for the default viewer, whatever its case and the blanks around it.
bool OpensTodaysLog(std::string_view statsApp);
// The access log the desktop's viewer is given: today's, in the log folder.
std::string TodaysLogPath(time_t now);
