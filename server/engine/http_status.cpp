/*
 * Maps status codes to status-line texts from a fixed table, builds the too-big page, and formats
 * times as RFC 1123 dates. HttpDate splits a time into days and seconds of the day. It writes each
 * field by hand through WritePadded and WriteText, which return where they stopped so their calls
 * chain. HttpDateNow keeps the last formatted second in function-level statics.
 */
#include "server/engine/http_status.h"

#include "support/civil_time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

// Scanned linearly by KnownStatusText; each text holds the code itself, as a status line's code
// and reason together.
constexpr std::array<std::pair<int, std::string_view>, 32> kStatusTexts{{
    {200, "200 OK"},
    {201, "201 Created"},
    {202, "202 Accepted"},
    {204, "204 No Content"},
    {205, "205 Reset Content"},
    {206, "206 Partial Content"},
    {301, "301 Moved Permanently"},
    {302, "302 Redirection"},
    {303, "303 See Other"},
    {304, "304 Not Modified"},
    {305, "305 Use Proxy"},
    {400, "400 Bad Request"},
    {401, "401 Authorization Required"},
    {403, "403 Forbidden"},
    {404, "404 Not Found"},
    {405, "405 Not Allowed"},
    {406, "406 Not Acceptable"},
    {407, "407 Require Proxy Authorization"},
    {408, "408 Timed Out"},
    {409, "409 Resource Conflict"},
    {410, "410 Gone"},
    {411, "411 Length Required"},
    {412, "412 Precondition Failed"},
    {413, "413 Request too big"},
    {414, "414 URL too big"},
    {415, "415 Unsupported Media"},
    {500, "500 Internal Server Error"},
    {501, "501 Not Implemented"},
    {502, "502 Bad Gateway"},
    {503, "503 Service Unavailable"},
    {504, "504 Gateway Timed Out"},
    {505, "505 Not Supported"},
}};

constexpr int64_t kSecondsPerDay = 86400;

// Writes the number in at least `width` digits, as "%0*d" does; returns
// where the text ends.
char* WritePadded(char* at, int64_t value, int width)
{
    char digits[24];
    // The magnitude is taken as unsigned so that the most negative int64 still negates without
    // overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* end = std::to_chars(digits, std::end(digits), magnitude).ptr;
    if (value < 0) {
        *at++ = '-';
        // The sign counts toward the width: -5 at width 2 becomes "-5", not "-05".
        --width;
    }
    for (std::ptrdiff_t pad = width - (end - digits); pad > 0; --pad)
        *at++ = '0';
    return std::copy(digits, end, at);
}

char* WriteText(char* at, std::string_view text)
{
    return std::copy(text.begin(), text.end(), at);
}

}  // namespace

std::string_view KnownStatusText(int code)
{
    for (const auto& [number, text] : kStatusTexts)
        if (number == code)
            return text;
    return {};
}

std::string_view StatusText(int code)
{
    if (std::string_view known = KnownStatusText(code); !known.empty())
        return known;
    // Being thread_local, the returned view stays valid until the same thread next asks for an
    // unknown code; 16 bytes fit any int.
    static thread_local char bare[16];
    std::snprintf(bare, sizeof bare, "%d", code);
    return bare;
}

std::string TooBigPage(long contentLength, uint32_t maxPostBytes)
{
    // With maxPostBytes 10485760, for example, the page shows 10.0 MiB.
    constexpr uint32_t kBytesPerMib = 1048576;
    std::string page = "<html><title>Request Too Big</title><h2><body>";
    page += "<title>Request Too Big</title>";
    page += "</h2><p>\n";
    page += "<body><h1><center>Request " + std::to_string(contentLength) + " is Too Big to Process</center></h1>";
    char limit[96];
    std::snprintf(limit, sizeof limit, "<p><center>The largest upload taken is %.1f MiB.</center></p>",
                  double(maxPostBytes) / kBytesPerMib);
    page += limit;
    page += "</body>";
    return page;
}

std::string HttpDate(time_t when)
{
    // Formatted by hand: strftime's names follow the locale, and printf
    // would cost more than the rest of a small file's answer.
    int64_t days = when / kSecondsPerDay;
    // when % day keeps the sign of when, so a time before 1970 moves to the previous day: -1 gives
    // day -1 at second 86399, that is 23:59:59.
    int64_t seconds = when % kSecondsPerDay;
    if (seconds < 0) {
        seconds += kSecondsPerDay;
        --days;
    }
    CivilDate date = CivilFromDays(days);
    char text[64];  // "Sun, 06 Nov 1994 08:49:37 GMT", longer only for years past 9999
    char* at = WriteText(text, kWeekdayNames[static_cast<size_t>(WeekdayFromDays(days))]);
    at = WriteText(at, ", ");
    at = WritePadded(at, date.day, 2);
    at = WriteText(at, " ");
    at = WriteText(at, kMonthNames[static_cast<size_t>(date.month - 1)]);
    at = WriteText(at, " ");
    // Years below 1000 are padded to four digits, 999 as "0999".
    at = WritePadded(at, date.year, 4);
    at = WriteText(at, " ");
    at = WritePadded(at, seconds / 3600, 2);
    at = WriteText(at, ":");
    at = WritePadded(at, seconds / 60 % 60, 2);
    at = WriteText(at, ":");
    at = WritePadded(at, seconds % 60, 2);
    at = WriteText(at, " GMT");
    return std::string(text, at);
}

std::string_view HttpDateNow()
{
    // The returned view points into cached, so it is good only until a call in a later second
    // rewrites it.
    static time_t cachedSecond = -1;
    static std::string cached;
    time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        cached = HttpDate(now);
        cachedSecond = now;
    }
    return cached;
}
