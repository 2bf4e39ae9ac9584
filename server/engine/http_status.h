// Status texts, the fixed pages and the date format of every answer.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// "404 Not Found" for 404; the bare number for a code the table lacks.
std::string_view StatusText(int code);
// The same, but empty for a code the table lacks.
std::string_view KnownStatusText(int code);

inline constexpr std::string_view kForbiddenPage =
    "<html><title>Forbidden</title><body><h1><center><b>Forbidden</b></center></h1></body></html>";
inline constexpr std::string_view kUnauthorizedPage =
    "<html><title>Unauthorized</title><body><center><h1>Unauthorized</h1><br><h2>To view this "
    "resource  you need to enter a name and password</h2></center></body></html>";
// nginx's answer to plain HTTP on its HTTPS port, which browsers and tools
// users know.
inline constexpr std::string_view kPlainHttpToHttpsPage =
    "<html><title>400 The plain HTTP request was sent to HTTPS port</title><body><center><h1>400 Bad "
    "Request</h1><br><h2>The plain HTTP request was sent to HTTPS port</h2></center></body></html>";
// The Too-big page for an announced body of `contentLength` bytes, with the
// largest body taken, `maxPostBytes`, in MiB.
std::string TooBigPage(long contentLength, uint32_t maxPostBytes);

// "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 7231, section 7.1.1.1).
std::string HttpDate(time_t when);
// The current time in that form, formatted once per second.
std::string_view HttpDateNow();
