// Which answers are sent gzip-compressed: text that compresses well, to a
// client that says it takes gzip (RFC 9110, sections 8.4 and 12.5.3).
#pragma once

#include <string_view>

// Text of any kind, scripts, JSON, SVG and XML. Images, audio, video and
// archives are compressed already, and a type with a charset parameter is
// judged by its type alone.
bool IsCompressibleType(std::string_view mediaType);

// "gzip" (or "x-gzip", or "*" when gzip is not named) with a quality above
// 0 in an Accept-Encoding value.
bool AcceptsGzip(std::string_view acceptEncoding);
