#include "server/core/access_log.h"

#include "server/engine/request.h"
#include "support/civil_time.h"
#include "support/event_loop.h"
#include "support/file_store.h"
#include "support/unique_fd.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

namespace {

tm LocalTime(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    return local;
}

// "05/Mar/2024:14:07:09" in local time.
std::string LogTime(time_t when)
{
    tm local = LocalTime(when);
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%.3s/%04d:%02d:%02d:%02d", local.tm_mday,
                  kMonthNames[static_cast<size_t>(local.tm_mon)].data(), local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text;
}

std::string OrDash(std::string_view text)
{
    return text.empty() ? std::string("-") : EscapeLogText(text);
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
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out;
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
    line += " [" + LogTime(request.requestTime) + " " + LogZone(secondsWestOfUtc) + "] \"";
    line += EscapeLogText(request.methodText) + " " + EscapeLogText(request.path) + "?" + OrDash(request.query) +
            " " + EscapeLogText(request.version) + "\" ";
    line += std::to_string(request.status) + " " + std::to_string(static_cast<uint32_t>(request.bytesSent));
    line += " \"" + EscapeLogText(LoggedReferer(request.referer)) + "\" \"" + EscapeLogText(request.userAgent);
    line += "\" " + std::to_string(static_cast<uint32_t>(nowTick - request.startTick)) + "\r\n";
    return line;
}

bool AccessLog::Append(const Request& request) const
{
    ::tzset();  // a zone changed while the server runs counts from the next line
    std::string path = folder_ + LogFileName(request.requestTime);
    std::string text = FormatLogLine(request, static_cast<uint32_t>(EventLoop::NowMs()), ::timezone);

    // Whoever creates the file writes the header lines, in the same write
    // as the first line. O_APPEND keeps each line whole at the end even
    // while another program holds the file open.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file)
        text.insert(0, kLogFileHeader);
    else if (errno == EEXIST)
        file.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    return file && WriteAll(file.get(), text);
}
