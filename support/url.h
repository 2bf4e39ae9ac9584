// Percent-encoding of request paths and queries (RFC 3986, section 2.1).
#pragma once

#include <string>
#include <string_view>

// The value of a hexadecimal digit, or -1.
int HexValue(char c);
// Decodes %XX sequences; a "%" not followed by two hex digits stays as it is.
// "+" is kept: it only means a blank in form bodies, not in paths or queries.
std::string UrlDecode(std::string_view text);
// Encodes every byte outside the unreserved set and "/".
std::string UrlEncode(std::string_view text);
// Encodes only control bytes (below 0x20, and 0x7F), so that text keeps to
// one header line.
std::string EncodeControlBytes(std::string_view text);
