// The daily access log: one line per answered request, appended to
// "Kx_HttpAccess_DD-Mon-YYYY.log" in the log folder. Its own format is
// close to the combined web log, with the client's address, the zone and
// the elapsed milliseconds added; the Combined Log Format itself is the
// one log readers (GoAccess, AWStats, fail2ban) take as it stands.
#pragma once

#include "settings/server_settings.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class Request;

// The three lines every new log file starts with.
inline constexpr std::string_view kLogFileHeader =
    "#Software: Kx_WebServer 1.1\r\n"
    "#LOGFORMAT #%j\r\n"
    "#LOGFORMAT (%S %s %u [%d/%M/%Y:%h:%n:%j %j] \"%j %r?%q %j\" %c %b \"%f\" \"%B\" %T)\r\n";

// "Kx_HttpAccess_05-Mar-2024.log" for a request made that local day.
std::string LogFileName(time_t requestTime);

// The zone as the log writes it: seconds that local standard time lies
// west of UTC, divided by 36, signed and zero-padded to five characters
// ("+0500" five hours west, "-0100" one hour east, "-0550" 5:30 east).
std::string LogZone(long secondsWestOfUtc);

// The referer as logged: "-" when empty; with "://" in it, everything up to
// and including its second "/" is dropped ("http://host/path" gives
// "host/path").
std::string LoggedReferer(std::string_view referer);

// Text from the client, made safe for one line: control bytes, the double
// quote and the backslash are written as \xHH, so a field can neither end
// its quotes nor the line.
std::string EscapeLogText(std::string_view text);

// The same bytes escaped as Apache and nginx escape them in the Combined
// Log Format: the double quote and the backslash as \" and \\, the other
// control bytes as \xHH.
std::string EscapeCombinedLogText(std::string_view text);

// The request's line, CR LF included. `nowTick` is the millisecond tick of
// the writing; the local time follows the current time-zone setting.
std::string FormatLogLine(const Request& request, uint32_t nowTick, long secondsWestOfUtc);

// The request's line in the Combined Log Format, LF included:
//   address - user [05/Mar/2024:14:07:09 +0100] "request line" status bytes "referer" "agent"
// The time is local, with its offset east of UTC then; the request line is
// as the client sent it; the bytes are all that were sent, head included;
// "-" stands for a missing user, referer or agent.
std::string FormatCombinedLogLine(const Request& request);

class AccessLog {
public:
    // In the format the settings name ("LogFormat").
    explicit AccessLog(std::string folder) : AccessLog(std::move(folder), LoadLogFormat(ServerRegistry())) {}
    AccessLog(std::string folder, LogFormat format) : folder_(std::move(folder)), format_(format) {}

    // Appends the request's line with one open, write and close; in the
    // server's own format, after the header lines when the file is new.
    // False when the file cannot be opened or written: that line is lost
    // and the next one tries again.
    bool Append(const Request& request) const;

private:
    std::string folder_;
    LogFormat format_;
};
