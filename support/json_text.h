// Text placed into JSON documents (RFC 8259).
#pragma once

#include <string>
#include <string_view>

// Appends `text` as a JSON string, quotes included: '"' and '\' escaped,
// control characters (and DEL) as \n, \t ... or \u00XX. JSON text is UTF-8,
// so a byte sequence that is not UTF-8 (a Linux file name may hold any
// bytes) becomes U+FFFD, one for each maximal invalid part as the Unicode
// standard recommends; valid UTF-8 is copied as it stands.
void AppendJsonString(std::string& out, std::string_view text);
