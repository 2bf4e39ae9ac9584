// Base64 (RFC 4648, standard alphabet) decoding, as Basic credentials use it.
#pragma once

#include <string>
#include <string_view>

// Padding is optional; blanks around the text are ignored. False for any
// other character or a dangling single symbol.
bool Base64Decode(std::string_view text, std::string& out);
// Standard alphabet, without "=" padding.
std::string Base64Encode(std::string_view bytes);
