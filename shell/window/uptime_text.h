// The status bar's uptime pane: how long the server has been listening.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// "Serving the world for: 05h 07m" under a day, "... 3d 05h 07m" from one
// day on; without a listener (nullopt) the pane reads "... 00h 00m". A
// negative span (the clock was set back) counts as none.
std::string UptimeText(std::optional<time_t> servingSeconds);
