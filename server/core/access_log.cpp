/*
 * Turns an answered request into one log line, in the server's own format or in the Combined Log
 * Format, and appends it to the file for that day. Both formatters share LocalTime and Escaped.
 * Append picks the format fixed at construction and calls tzset before any local time is taken. It
 * writes the header lines only when its own open created the file.
 */
#include "server/core/access_log.h"

#include "server/engine/request.h"
#include "support/civil_time.h"
#include "support/event_loop.h"
#include "support/file_store.h"
#include "support/unique_fd.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

tm LocalTime(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    return local;
}

// "05/Mar/2024:14:07:09".
std::string LogTime(const tm& local)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%.3s/%04d:%02d:%02d:%02d", local.tm_mday,
                  kMonthNames[static_cast<size_t>(local.tm_mon)].data(), local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

// "05/Mar/2024:14:07:09 +0530": local time, and its offset east of UTC.
std::string CombinedLogTime(time_t when)
{
    tm local = LocalTime(when);
    // tm_gmtoff is the offset east of UTC in seconds, daylight saving included: 19800 seconds
    // gives 330 minutes, written "+0530".
    int minutesEast = static_cast<int>(local.tm_gmtoff / 60);
    char zone[24];
    // Hours and minutes come from the absolute value, so -90 minutes gives "-0130" rather than
    // "-01-30".
    std::snprintf(zone, sizeof zone, " %c%02d%02d", minutesEast < 0 ? '-' : '+', std::abs(minutesEast) / 60,
                  std::abs(minutesEast) % 60);
    return LogTime(local) + zone;
}

// How a byte that could end its field or the line is written.
enum class EscapeStyle {
    Hex,        // always \xHH
    Backslash,  // \" and \\ for the quote and the backslash
};

std::string Escaped(std::string_view text, EscapeStyle style)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool quoteOrBackslash = c == '"' || c == '\\';
        // In Backslash style the quote and the backslash get a backslash in front. Both styles
        // write the other control bytes and DEL as \xHH. In Hex style the quote and the backslash
        // fall to that branch too, so '"' becomes \x22.
        if (quoteOrBackslash && style == EscapeStyle::Backslash) {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F || quoteOrBackslash) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string OrDash(std::string_view text, EscapeStyle style = EscapeStyle::Hex)
{
    return text.empty() ? std::string("-") : Escaped(text, style);
}

}  // namespace

std::string LogFileName(time_t requestTime)
{
    tm local = LocalTime(requestTime);
    char text[64];
    std::snprintf(text, sizeof text, "Kx_HttpAccess_%02d-%.3s-%04d.log", local.tm_mday,
                  kMonthNames[static_cast<size_t>(local.tm_mon)].data(), local.tm_year + 1900);
    return text;
}

std::string LogZone(long secondsWestOfUtc)
{
    char text[24];
    // Dividing by 36 is dividing by 3600 and multiplying by 100, which puts whole hours in the
    // hundreds. The + flag forces a sign, and the width of five counts it.
    std::snprintf(text, sizeof text, "%+05ld", secondsWestOfUtc / 36);
    return text;
}

std::string LoggedReferer(std::string_view referer)
{
    if (referer.empty())
        return "-";
    if (referer.find("://") != std::string_view::npos) {
        size_t second = referer.find('/', referer.find('/') + 1);
        referer.remove_prefix(second + 1);
    }
    return std::string(referer);
}

std::string EscapeLogText(std::string_view text)
{
    return Escaped(text, EscapeStyle::Hex);
}

std::string EscapeCombinedLogText(std::string_view text)
{
    return Escaped(text, EscapeStyle::Backslash);
}

std::string FormatLogLine(const Request& request, uint32_t nowTick, long secondsWestOfUtc)
{
    std::string line;
    line.reserve(256);
    line += EscapeLogText(request.remoteHost);
    line += ' ';
    line += request.remoteAddress;
    line += ' ';
    line += OrDash(request.user);
    line += " [" + LogTime(LocalTime(request.requestTime)) + " " + LogZone(secondsWestOfUtc) + "] \"";
    line += EscapeLogText(request.methodText) + " " + EscapeLogText(request.path) + "?" + OrDash(request.query) + " " +
            EscapeLogText(request.version) + "\" ";
    line += std::to_string(request.status) + " " + std::to_string(static_cast<uint32_t>(request.bytesSent));
    line += " \"" + EscapeLogText(LoggedReferer(request.referer)) + "\" \"" + EscapeLogText(request.userAgent);
    // The tick difference is taken in 32 bits and wraps: a start of 4294967290 and a now of 5 give
    // 11 ms.
    line += "\" " + std::to_string(static_cast<uint32_t>(nowTick - request.startTick)) + "\r\n";
    return line;
}

std::string FormatCombinedLogLine(const Request& request)
{
    // The request line is rebuilt from the method and the raw target as received. The version is
    // left off when empty, so such a request logs as "GET /".
    std::string requestLine = request.methodText + " " + request.rawTarget;
    if (!request.version.empty())
        requestLine += " " + request.version;
    std::string line;
    line.reserve(256);
    line += request.remoteAddress;
    line += " - ";
    line += OrDash(request.user, EscapeStyle::Backslash);
    line += " [" + CombinedLogTime(request.requestTime) + "] \"";
    line += EscapeCombinedLogText(requestLine);
    line += "\" " + std::to_string(request.status) + " " + std::to_string(request.bytesSent);
    line += " \"" + OrDash(request.referer, EscapeStyle::Backslash) + "\" \"" +
            OrDash(request.userAgent, EscapeStyle::Backslash) + "\"\n";
    return line;
}

bool AccessLog::Append(const Request& request) const
{
    ::tzset();  // a zone changed while the server runs counts from the next line
    std::string path = folder_ + LogFileName(request.requestTime);
    bool combined = format_ == LogFormat::Combined;
    // ::timezone, loaded by the tzset above, is the standard-time offset west of UTC in seconds,
    // which is what LogZone expects.
    std::string text = combined ? FormatCombinedLogLine(request)
                                : FormatLogLine(request, static_cast<uint32_t>(EventLoop::NowMs()), ::timezone);

    // Whoever creates the file writes the header lines, in the same write
    // as the first line; log readers take every line of the Combined Log
    // Format for a request, so it has none. O_APPEND keeps each line whole
    // at the end even while another program holds the file open.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file) {
        if (!combined)
            text.insert(0, kLogFileHeader);
    } else if (errno == EEXIST) {
        // An existing file is opened without O_EXCL and gets no header. Any other open failure
        // leaves file empty, and Append returns false.
        file.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    }
    return file && WriteAll(file.get(), text);
}
