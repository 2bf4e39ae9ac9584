// The daily access log: one line per answered request, appended to
// "Kx_HttpAccess_DD-Mon-YYYY.log" in the log folder, in a format close to
// the combined web log with the client's address, the zone and the elapsed
// milliseconds added.
#pragma once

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

// The request's line, CR LF included. `nowTick` is the millisecond tick of
// the writing; the local time follows the current time-zone setting.
std::string FormatLogLine(const Request& request, uint32_t nowTick, long secondsWestOfUtc);

class AccessLog {
public:
    explicit AccessLog(std::string folder) : folder_(std::move(folder)) {}

    // Appends the request's line with one open, write and close, after the
    // header lines when the file is new. False when the file cannot be
    // opened or written: that line is lost and the next one tries again.
    bool Append(const Request& request) const;

private:
    std::string folder_;
};
